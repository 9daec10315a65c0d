// The player's constant tables.
#pragma once

#include <array>
#include <cstdint>

#include "player/player.h"

namespace player {

// The modulator operator of each chip channel; the carrier is 3 further on. The YM3812
// lays its 18 operators out in three groups of six with gaps at 0x06, 0x07, 0x0E, 0x0F.
inline constexpr std::array<std::uint8_t, kChipChannels> operator_offsets = {
    0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

// Register `base` of channel c's modulator; base + 3 reaches its carrier.
inline std::uint8_t operator_register(std::uint8_t base, int c) {
    return static_cast<std::uint8_t>(base + operator_offsets[static_cast<std::size_t>(c)]);
}

namespace detail {

// F-numbers of the semitones C to B in block 0 of the original's table.
inline constexpr std::array<FreqWord, 12> kSemitoneFnumbers = {
    0x157, 0x16B, 0x181, 0x198, 0x1B0, 0x1CA, 0x1E5, 0x202, 0x220, 0x241, 0x263, 0x287};

constexpr std::array<FreqWord, 256> make_note_freq_table() {
    std::array<FreqWord, 256> table{};
    // Eight octaves of sixteen entries; semitone slots 12-15 and octaves 8-15 stay 0.
    for (unsigned octave = 0; octave < 8; ++octave)
        for (unsigned s = 0; s < kSemitoneFnumbers.size(); ++s)
            table[16 * octave + s] = static_cast<FreqWord>(octave << 10 | kSemitoneFnumbers[s]);
    return table;
}

}  // namespace detail

// Indexed by a cell's note byte minus one: high nibble octave, low nibble semitone 1-12.
inline constexpr std::array<FreqWord, 256> note_freq_table = detail::make_note_freq_table();

}  // namespace player
