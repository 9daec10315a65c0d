// One operator ("slot"): its registers as its own turn in the chip's ring sees them, its
// phase and envelope generators, and the waveform lookup that turns them into a 13-bit
// output.
#pragma once

#include <array>
#include <cstdint>

#include "machine/opl2/envelope.h"
#include "machine/opl2/phase.h"
#include "machine/opl2/registers.h"
#include "machine/opl2/tables.h"

namespace machine::opl2 {

// Per waveform and 10-bit phase: the log-sin value, with bit 15 set in a negative half.
// Silent parts of a waveform carry an attenuation past the point where the exp lookup
// gives 0, so they come out as exactly 0 rather than the -1 of a negative half.
inline constexpr std::uint16_t kNegative = 0x8000;
inline constexpr std::uint16_t kSilentLog = 0x0FFF;

inline constexpr auto kWaveforms = [] {
    std::array<std::array<std::uint16_t, 1024>, 4> waves{};
    for (unsigned phase = 0; phase < 1024; ++phase) {
        const bool second_half = (phase & 512) != 0;
        const bool second_quarter = (phase & 256) != 0;
        // Each quarter after the first is read from the table in mirror order.
        const std::uint16_t mirrored = kLogSin[second_quarter ? (phase & 255) ^ 255 : phase & 255];
        waves[0][phase] = static_cast<std::uint16_t>(mirrored | (second_half ? kNegative : 0));
        waves[1][phase] = second_half ? kSilentLog : mirrored;
        waves[2][phase] = mirrored;
        // The "pulse" waveform: rising quarter sines, read without mirroring.
        waves[3][phase] = second_quarter ? kSilentLog : kLogSin[phase & 255];
    }
    return waves;
}();

// The exp ROM doubled, as the shift stage takes it.
inline constexpr auto kExpTimesTwo = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) table[i] = static_cast<std::uint16_t>(kExp[i] * 2);
    return table;
}();

// The operator's output for a 10-bit phase (modulation already added) and a total
// attenuation in envelope units (0-511). The negative half is the one's complement of
// the magnitude, so a fully attenuated negative half is -1.
inline std::int16_t operator_output(unsigned waveform, unsigned phase, unsigned attenuation) {
    const std::uint16_t entry = kWaveforms[waveform][phase & 1023];
    // The chip saturates here; anything past 3071 comes out as 0 whatever the phase.
    unsigned log = (entry & 0x0FFFu) + (attenuation << 3);
    if (log > 4095) log = 4095;
    const int magnitude = kExpTimesTwo[log & 255] >> (log >> 8);
    return static_cast<std::int16_t>((entry & kNegative) ? ~magnitude : magnitude);
}

struct Operator {
    // The registers as copied into the ring for this slot.
    SlotRegisters registers;
    // The key input: the channel's key-on bit, or its rhythm bit in rhythm mode.
    bool key = false;

    PhaseGenerator phase;
    EnvelopeGenerator envelope;
    // 4 x TL plus the key-scale-level term, in envelope units.
    std::uint16_t attenuation_base = 0;
    // Tremolo: the triangle's value shifted down by 2 (deep) or 4, masked off without AM.
    std::uint8_t tremolo_shift = 4, tremolo_mask = 0;
    // The last two outputs, newest first, for feedback.
    std::array<std::int16_t, 2> history{};

    // The tremolo's share of the attenuation for its triangle's raw value.
    unsigned tremolo(std::uint8_t value) const {
        return static_cast<unsigned>((value >> tremolo_shift) & tremolo_mask);
    }

    // Refreshes what is derived from the registers; `note_select` is 0x08's NTS bit.
    void update(bool note_select);
};

}  // namespace machine::opl2
