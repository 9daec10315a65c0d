/*
 * Renders one block of a two-operator channel, adding what is heard of each operator to its own
 * mix. render_channel() picks the way: with both envelopes idle and no forced key, render_idle()
 * only moves the phases and leaves the mixes alone; otherwise render_sounding() runs the operators
 * sample by sample, modulator first, since the carrier may take its output as phase. Both ways
 * keep the modulator's last two outputs in its history, which the feedback of the next block
 * reads.
 */
#include "machine/opl2/channel.h"

namespace machine::opl2 {

namespace {

// Both operators silent and staying so: only the phases move, and the modulator's sign
// (a silent negative half is -1) still feeds back into itself.
void render_idle(Operator& modulator, Operator& carrier, std::uint8_t feedback,
                 const SampleBlock& block) {
    const std::uint32_t increment = modulator.phase.increment_at(block.vibrato);
    if (feedback == 0 || modulator.registers.rE0.waveform() != 0) {
        // Without the feedback loop only the last two samples' signs are remembered.
        const std::size_t skipped = block.length < 2 ? 0 : block.length - 2;
        // A block of 100 jumps over 98 samples and steps through 2, which is all that the history
        // holds.
        modulator.phase.skip(increment, skipped);
        for (std::size_t i = skipped; i < block.length; ++i) {
            const bool negative =
                modulator.registers.rE0.waveform() == 0 && (modulator.phase.output() & 512);
            modulator.phase.advance(false, increment);
            remember(modulator, negative ? -1 : 0);
        }
    } else {
        // Here each sample's sign depends on the two before it through the feedback, so none can
        // be skipped.
        for (std::size_t i = 0; i < block.length; ++i) {
            const int phase = modulator.phase.output() + feedback_input(modulator, feedback);
            modulator.phase.advance(false, increment);
            remember(modulator, (phase & 512) != 0 ? -1 : 0);
        }
    }
    // No feedback reads the carrier's output, so its phase jumps the whole block.
    carrier.phase.skip(carrier.phase.increment_at(block.vibrato), block.length);
}

template <bool kAdditive>
void render_sounding(Operator& modulator, Operator& carrier, std::uint8_t feedback,
                     const SampleBlock& block, std::int32_t* __restrict modulator_mix,
                     std::int32_t* __restrict carrier_mix) {
    OperatorRun first(modulator, block);
    OperatorRun second(carrier, block);
    // The feedback loop runs through these from sample to sample: kept out of memory.
    int newest = modulator.history[0], older = modulator.history[1];
    const unsigned modulator_waveform = modulator.registers.rE0.waveform();
    const unsigned carrier_waveform = carrier.registers.rE0.waveform();
    for (std::size_t i = 0; i < block.length; ++i) {
        const OperatorRun::Turn turn1 = first.take_turn(i);
        // Feedback 7 shifts the sum by 2, feedback 1 by 8: a sum of 400 pushes the phase by 100 or
        // by 1. Zero needs its own case, since a shift by 9 would turn a sum of -2 into -1 rather
        // than 0.
        const int push = feedback == 0 ? 0 : (newest + older) >> (9 - feedback);
        const std::int16_t out1 = operator_output(
            modulator_waveform, static_cast<unsigned>(turn1.phase + push), turn1.attenuation);
        older = newest;
        newest = out1;

        // The carrier is modulated by what its modulator made in this same sample.
        const OperatorRun::Turn turn2 = second.take_turn(i);
        const unsigned modulation = kAdditive ? 0u : static_cast<unsigned>(out1);
        const std::int16_t out2 =
            operator_output(carrier_waveform, turn2.phase + modulation, turn2.attenuation);
        if (turn2.audible) carrier_mix[i] += out2;
        // Even when inaudible, out1 has still gone into the feedback and, when not additive, into
        // the carrier's phase.
        if (kAdditive && turn1.audible) modulator_mix[i] += out1;
    }
    modulator.history = {static_cast<std::int16_t>(newest), static_cast<std::int16_t>(older)};
}

}  // namespace

void render_channel(Operator& modulator, Operator& carrier, ChannelRegisters registers,
                    const SampleBlock& block, std::int32_t* modulator_mix,
                    std::int32_t* carrier_mix) {
    if (!block.forced_key && modulator.envelope.idle(modulator.key) &&
        carrier.envelope.idle(carrier.key)) {
        render_idle(modulator, carrier, registers.at_feedback.feedback(), block);
    } else if (registers.at_connection.additive()) {
        render_sounding<true>(modulator, carrier, registers.at_feedback.feedback(), block,
                              modulator_mix, carrier_mix);
    } else {
        render_sounding<false>(modulator, carrier, registers.at_feedback.feedback(), block,
                               modulator_mix, carrier_mix);
    }
}

}  // namespace machine::opl2
