// Checks a module image against the limits the player relies on but never tests: used
// at build time on the program's own module and by the tools on any module they are
// given. It knows nothing of the platform and reads nothing outside the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/module_format.h"

namespace data {

// The order positions that play reaches: 0 to last_order, and restart_order, which a
// value above last_order makes a position of its own that repeats for ever.
std::vector<std::uint8_t> positions_in_play(const ModuleSettings& settings);

// Where the player looks for the pattern, before its 16-bit sum wraps: a value past
// 65,535 is a pattern outside any image.
std::size_t pattern_start(const ModuleSettings& settings, std::uint8_t pattern);
std::size_t pattern_size(const ModuleSettings& settings);

// Every broken limit, each naming the byte, position, pattern, row or channel (rows and
// channels counted from 0, as the player counts cells). Empty for a module the player
// can play. `no_write_delay` is the player's switch: any value but 1 means chip writes
// wait on the timer, which then needs a divisor of 0 or at least 0x200.
std::vector<std::string> check_module(std::span<const std::uint8_t> image,
                                      std::uint8_t no_write_delay);

}  // namespace data
