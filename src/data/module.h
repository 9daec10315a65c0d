// The music module the program plays, and the 16-bit position space it is read from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "data/module_format.h"

namespace data {

inline constexpr std::size_t kEmbeddedModuleSize = 6918;

// The module the program carries.
std::span<const std::uint8_t> embedded_module();

// The module as the player reads it: its bytes from position 0, zeros after them, so
// that every 16-bit position reads something and nothing lies outside.
extern std::array<std::uint8_t, kPositionSpace> module_image;

// Which module the next program load puts into module_image: an empty span means the
// embedded one. The bytes must outlive the runs; at most kPositionSpace of them.
void use_module(std::span<const std::uint8_t> image);
void load_module_image();
// Puts `image` into module_image, whatever use_module chose.
void load_module_image(std::span<const std::uint8_t> image);

}  // namespace data
