// The two-operator channel and what a run of samples shares: the per-sample values of
// the global envelope timer, tremolo, vibrato and noise, and the sample accumulator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/opl2/envelope.h"
#include "machine/opl2/operator.h"

namespace machine::opl2 {

struct SampleBlock {
    static constexpr std::size_t kMaxLength = 256;
    std::size_t length = 0;
    std::array<const StepRow*, kMaxLength> steps{};
    std::array<std::uint8_t, kMaxLength> tremolo{};  // the triangle's raw value 0-105
    std::array<std::uint8_t, kMaxLength> vibrato{};  // position 0-7
    std::array<bool, kMaxLength> noise{};
    bool forced_key = false;  // the CSM key-on pulse
};

// Channel registers that the chip reads at the modulator's turn.
struct ChannelRegisters {
    bool additive = false;      // 0xC0 bit 0
    std::uint8_t feedback = 0;  // 0xC0 bits 1-3
};

// What one operator's turn yields for the sample being made; the envelope and phase have
// already moved on to the next sample.
struct OperatorTurn {
    unsigned attenuation;
    std::uint16_t phase;
    bool audible;
};

inline OperatorTurn take_turn(Operator& op, const SampleBlock& block, std::size_t i) {
    const OperatorTurn turn{op.attenuation(block.tremolo[i]), op.phase.output(),
                            !op.envelope.muted()};
    const bool restart = op.envelope.clock(op.key || block.forced_key, *block.steps[i]);
    op.phase.advance(restart, block.vibrato[i]);
    return turn;
}

inline int feedback_input(const Operator& op, std::uint8_t feedback) {
    // The sum of the last two outputs, shifted arithmetically.
    return feedback == 0 ? 0 : (op.history[0] + op.history[1]) >> (9 - feedback);
}

inline void remember(Operator& op, std::int16_t out) {
    op.history[1] = op.history[0];
    op.history[0] = out;
}

// Adds one channel's samples to the accumulators: `modulator_mix` for its first operator
// and `carrier_mix` for its second (one sample later for channels 6-8).
void render_channel(Operator& modulator, Operator& carrier, ChannelRegisters registers,
                    const SampleBlock& block, std::int32_t* modulator_mix,
                    std::int32_t* carrier_mix);

// Rhythm mode's channels 6-8: bass drum, hi-hat, tom-tom, snare drum and top cymbal, all
// added twice. `slots` is the chip's whole slot array; `mix` and `late_mix` as above.
void render_rhythm(std::array<Operator, 18>& slots, ChannelRegisters bass_drum,
                   const SampleBlock& block, std::int32_t* mix, std::int32_t* late_mix);

}  // namespace machine::opl2
