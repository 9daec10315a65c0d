// The panel's colours. Indices 0-15 of its palette are the frame's own 16, so that the
// picture and the swatches of its palette can share one image with the panel; the inks
// follow.
#pragma once

#include <array>
#include <cstdint>

#include "host/view/canvas.h"
#include "host/view/colour.h"

namespace host {

namespace ink {
inline constexpr std::uint8_t kBackground = 16;
inline constexpr std::uint8_t kRule = 17;
inline constexpr std::uint8_t kText = 18;
inline constexpr std::uint8_t kDim = 19;
inline constexpr std::uint8_t kTitle = 20;
inline constexpr std::uint8_t kLitRow = 21;  // behind the row being played
inline constexpr std::uint8_t kInstrument = 22;
inline constexpr std::uint8_t kEffect = 23;
inline constexpr std::uint8_t kKeyOn = 24;
inline constexpr std::uint8_t kKeyOff = 25;
inline constexpr std::uint8_t kAttack = 26;
inline constexpr std::uint8_t kDecay = 27;
inline constexpr std::uint8_t kSustain = 28;
inline constexpr std::uint8_t kRelease = 29;
inline constexpr std::uint8_t kScope = 30;
inline constexpr std::uint8_t kScopeAxis = 31;
inline constexpr std::uint8_t kMuted = 32;
inline constexpr std::uint8_t kWritten = 33;  // behind a register written in the last frame
inline constexpr std::uint8_t kBarTrack = 34;
inline constexpr int kCount = 35;
}  // namespace ink

// The inks' colours, chosen to read on a dark ground at one pixel per pixel.
inline constexpr std::array<Rgb8, ink::kCount - ink::kBackground> kInkColours = {{
    {16, 16, 24},     // background
    {60, 60, 84},     // rule
    {204, 204, 204},  // text
    {112, 112, 128},  // dim
    {255, 200, 80},   // title
    {36, 56, 108},    // lit row
    {120, 200, 255},  // instrument
    {255, 150, 200},  // effect
    {90, 224, 90},    // key on
    {64, 64, 76},     // key off
    {255, 96, 96},    // attack
    {255, 180, 60},   // decay
    {90, 224, 90},    // sustain
    {96, 144, 255},   // release
    {128, 255, 168},  // scope
    {40, 56, 52},     // scope axis
    {255, 72, 72},    // muted
    {112, 92, 24},    // written
    {36, 36, 48},     // bar track
}};

// The frame's colours first, then the inks; black after them.
inline Palette panel_palette(const std::array<Rgb8, 16>& frame_colours) {
    Palette palette{};
    for (std::size_t i = 0; i < frame_colours.size(); ++i) palette[i] = frame_colours[i];
    for (std::size_t i = 0; i < kInkColours.size(); ++i)
        palette[ink::kBackground + i] = kInkColours[i];
    return palette;
}

}  // namespace host
