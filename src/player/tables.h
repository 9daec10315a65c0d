// The player's constant tables.
#pragma once

#include <array>
#include <cstdint>

#include "platform/hardware.h"
#include "player/player.h"

namespace player {

// Register `base` of channel c's modulator; base + kCarrier reaches its carrier.
inline std::uint8_t operator_register(std::uint8_t base, int c) {
    return static_cast<std::uint8_t>(
        base + platform::ym3812::kModulatorOffsets[static_cast<std::size_t>(c)]);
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
            table[16 * octave + s] =
                static_cast<FreqWord>(octave << platform::ym3812::kFnumBits | kSemitoneFnumbers[s]);
    return table;
}

}  // namespace detail

// Indexed by a cell's note byte minus one: high nibble octave, low nibble semitone 1-12.
inline constexpr std::array<FreqWord, 256> note_freq_table = detail::make_note_freq_table();

}  // namespace player
