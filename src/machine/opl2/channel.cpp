#include "machine/opl2/channel.h"

namespace machine::opl2 {

namespace {

// Both operators silent and staying so: only the phases move, and the modulator's sign
// (a silent negative half is -1) still feeds back into itself.
void render_idle(Operator& modulator, Operator& carrier, std::uint8_t feedback,
                 const SampleBlock& block) {
    std::uint32_t carrier_steps = 0;
    for (std::size_t i = 0; i < block.length; ++i) {
        const int phase = modulator.phase.output() + feedback_input(modulator, feedback);
        modulator.phase.advance(false, block.vibrato[i]);
        const bool negative = modulator.waveform == 0 && (phase & 512) != 0;
        remember(modulator, negative ? -1 : 0);
        carrier_steps += carrier.phase.increment_at(block.vibrato[i]);
    }
    carrier.phase.skip(carrier_steps);
}

template <bool kAdditive>
void render_sounding(Operator& modulator, Operator& carrier, std::uint8_t feedback,
                     const SampleBlock& block, std::int32_t* modulator_mix,
                     std::int32_t* carrier_mix) {
    for (std::size_t i = 0; i < block.length; ++i) {
        const OperatorTurn first = take_turn(modulator, block, i);
        const std::int16_t out1 = operator_output(
            modulator.waveform, first.phase + feedback_input(modulator, feedback),
            first.attenuation);
        remember(modulator, out1);

        // The carrier is modulated by what its modulator made in this same sample.
        const OperatorTurn second = take_turn(carrier, block, i);
        const std::int16_t out2 = operator_output(
            carrier.waveform, kAdditive ? second.phase : second.phase + out1,
            second.attenuation);
        if (second.audible) carrier_mix[i] += out2;
        if (kAdditive && first.audible) modulator_mix[i] += out1;
    }
}

}  // namespace

void render_channel(Operator& modulator, Operator& carrier, ChannelRegisters registers,
                    const SampleBlock& block, std::int32_t* modulator_mix,
                    std::int32_t* carrier_mix) {
    if (!block.forced_key && modulator.envelope.idle(modulator.key) &&
        carrier.envelope.idle(carrier.key)) {
        render_idle(modulator, carrier, registers.feedback, block);
    } else if (registers.additive) {
        render_sounding<true>(modulator, carrier, registers.feedback, block, modulator_mix,
                              carrier_mix);
    } else {
        render_sounding<false>(modulator, carrier, registers.feedback, block, modulator_mix,
                               carrier_mix);
    }
}

}  // namespace machine::opl2
