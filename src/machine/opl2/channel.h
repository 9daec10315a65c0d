// The two-operator channel and what a run of samples shares: the per-sample values of
// the global envelope timer, tremolo, vibrato and noise, and the sample accumulator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/opl2/envelope.h"
#include "machine/opl2/operator.h"
#include "machine/opl2/registers.h"

namespace machine::opl2 {

// A run of samples ends before the tremolo or the vibrato steps, so the LFOs hold still
// in it.
struct SampleBlock {
    static constexpr std::size_t kMaxLength = 64;
    std::size_t length = 0;
    std::array<const StepRow*, kMaxLength> steps{};
    std::array<std::uint32_t, kMaxLength> noise{};  // the register at slot 0's turn
    std::uint8_t tremolo = 0;                       // the triangle's raw value 0-105
    std::uint8_t vibrato = 0;                       // position 0-7
    bool forced_key = false;                        // the CSM key-on pulse
};

// One operator over a run: what stays the same in it, and its turn in each sample.
class OperatorRun {
public:
    OperatorRun(Operator& op, const SampleBlock& block)
        : op_(op),
          steps_(block.steps.data()),
          attenuation_(op.attenuation_base + op.tremolo(block.tremolo)),
          increment_(op.phase.increment_at(block.vibrato)),
          key_(op.key || block.forced_key) {}

    // Sample i's attenuation, phase and audibility, from the state before this sample's
    // update; then the envelope and phase move on.
    struct Turn {
        unsigned attenuation;
        std::uint16_t phase;
        bool audible;
    };
    Turn take_turn(std::size_t i) {
        const Turn turn{op_.envelope.level() + attenuation_, op_.phase.output(),
                        !op_.envelope.muted(key_)};
        const bool restart = op_.envelope.clock(key_, *steps_[i]);
        op_.phase.advance(restart, increment_);
        return turn;
    }

private:
    Operator& op_;
    const StepRow* const* steps_;
    unsigned attenuation_;
    std::uint32_t increment_;
    bool key_;
};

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

// Where rhythm mode adds each drum: the hi-hat and the tom-tom (slots 13, 14) in the
// sample they are made in, the others (slots 15-17) one sample later, as above. In the
// chip's own mix all five are the one accumulator.
struct RhythmMix {
    std::int32_t* bass_drum;
    std::int32_t* hi_hat;
    std::int32_t* snare_drum;
    std::int32_t* tom_tom;
    std::int32_t* top_cymbal;
};

// Rhythm mode's channels 6-8: bass drum, hi-hat, tom-tom, snare drum and top cymbal, all
// added twice. `slots` is the chip's whole slot array.
// `cymbal_latch` is the latch the hi-hat reads the cymbal operator's bits from: loaded
// with slot 17's phase at its turn in each rhythm pass, read by slot 13 in the next one.
// Returns what slots 16 and 17 added to the last sample.
std::int32_t render_rhythm(std::array<Operator, 18>& slots, ChannelRegisters bass_drum,
                           const SampleBlock& block, const RhythmMix& mix,
                           std::uint16_t& cymbal_latch);

}  // namespace machine::opl2
