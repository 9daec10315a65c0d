// The DAC's 6-bit components as the 8-bit ones that files and windows want.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/vga.h"

namespace host {

// The top bits repeated into the low ones: 0 stays 0, 63 becomes 255, and the steps
// between stay as even as eight bits allow.
constexpr std::uint8_t widen_dac(std::uint8_t component) {
    return static_cast<std::uint8_t>(component << 2 | component >> 4);
}

struct Rgb8 {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

constexpr Rgb8 widen_dac(machine::Rgb6 colour) {
    return {widen_dac(colour.r), widen_dac(colour.g), widen_dac(colour.b)};
}

// What each of the frame's pixel values 0-15 shows.
constexpr std::array<Rgb8, 16> shown_colours(const machine::Frame& frame) {
    std::array<Rgb8, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = widen_dac(frame.colours[i]);
    return colours;
}

}  // namespace host
