#include "machine/opl2/rhythm.h"

#include "machine/opl2/channel.h"

namespace machine::opl2 {

std::int32_t render_rhythm(std::array<Operator, 18>& slots, ChannelRegisters bass_drum,
                           const SampleBlock& block, const RhythmMix& mix,
                           std::uint16_t& cymbal_latch) {
    Operator& bd1 = slots[12];
    Operator& hi_hat = slots[13];
    Operator& tom = slots[14];
    Operator& bd2 = slots[15];
    Operator& snare = slots[16];
    Operator& cymbal = slots[17];
    OperatorRun bd1_run(bd1, block), hi_hat_run(hi_hat, block), tom_run(tom, block);
    OperatorRun bd2_run(bd2, block), snare_run(snare, block), cymbal_run(cymbal, block);
    const auto add = [](std::int32_t& into, const OperatorRun::Turn& turn, std::int16_t out) {
        if (turn.audible) into += 2 * out;
    };
    std::uint16_t latch = cymbal_latch;
    std::int32_t late_pair = 0;
    for (std::size_t i = 0; i < block.length; ++i) {
        // The bass drum is an ordinary channel, except that in additive connection its
        // first operator is not heard and does not modulate the second.
        const OperatorRun::Turn b1 = bd1_run.take_turn(i);
        const std::int16_t out1 = operator_output(
            bd1.registers.rE0.waveform(),
            static_cast<unsigned>(b1.phase + feedback_input(bd1, bass_drum.at_feedback.feedback())),
            b1.attenuation);
        remember(bd1, out1);
        const OperatorRun::Turn b2 = bd2_run.take_turn(i);
        const unsigned modulation =
            bass_drum.at_connection.additive() ? 0u : static_cast<unsigned>(out1);
        add(mix.bass_drum[i], b2,
            operator_output(bd2.registers.rE0.waveform(), b2.phase + modulation, b2.attenuation));

        // The other four take no feedback and no modulation; three of them take phases
        // built from the hi-hat's and the cymbal's own phases and the noise.
        const OperatorRun::Turn hh = hi_hat_run.take_turn(i);
        const OperatorRun::Turn tt = tom_run.take_turn(i);
        const OperatorRun::Turn sd = snare_run.take_turn(i);
        const OperatorRun::Turn tc = cymbal_run.take_turn(i);
        const std::int16_t hh_out = operator_output(
            hi_hat.registers.rE0.waveform(),
            hi_hat_phase(hh.phase, latch, hi_hat_noise(block.noise[i])), hh.attenuation);
        const std::int16_t tt_out =
            operator_output(tom.registers.rE0.waveform(), tt.phase, tt.attenuation);
        const std::int16_t sd_out =
            operator_output(snare.registers.rE0.waveform(),
                            snare_phase(hh.phase, snare_noise(block.noise[i])), sd.attenuation);
        const std::int16_t tc_out = operator_output(
            cymbal.registers.rE0.waveform(), cymbal_phase(hh.phase, tc.phase), tc.attenuation);
        latch = tc.phase;
        remember(hi_hat, hh_out);
        remember(tom, tt_out);
        add(mix.hi_hat[i], hh, hh_out);
        add(mix.tom_tom[i], tt, tt_out);
        std::int32_t snare_drum = 0, top_cymbal = 0;
        add(snare_drum, sd, sd_out);
        add(top_cymbal, tc, tc_out);
        mix.snare_drum[i] += snare_drum;
        mix.top_cymbal[i] += top_cymbal;
        late_pair = snare_drum + top_cymbal;
    }
    cymbal_latch = latch;
    return late_pair;
}

}  // namespace machine::opl2
