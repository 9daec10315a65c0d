// The effect commands a pattern cell carries: the low nibble of its effect byte picks
// one, its param byte is p. Each runs once, on the first tick of the row, for the cell's
// chip channel c, after the cell's note and instrument.
#pragma once

#include <array>
#include <cstdint>

namespace player {

using EffectCommand = void (*)(int c, std::uint8_t p);

extern const std::array<EffectCommand, 16> effect_table;

}  // namespace player
