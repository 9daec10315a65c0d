// The YM3812 synthesizer: 18 operators in 9 channels, rhythm mode, the two timers, and the
// floating-point DAC, in the chip's own integer arithmetic, one sample per 72 master
// clocks (49,716 Hz), mono signed 16-bit.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "machine/opl2/channel.h"
#include "machine/opl2/operator.h"
#include "machine/opl2/registers.h"
#include "machine/opl2/rhythm.h"
#include "machine/opl2/timers.h"
#include "machine/opl2/voices.h"
#include "machine/opl2/write_timing.h"

namespace machine::opl2 {

class Synth {
public:
    Synth();

    // A register write, placed on the bus `clock_in_pass` master clocks (0-72) into the
    // pass that makes the next sample generate() produces.
    void write(std::uint8_t reg, std::uint8_t value, unsigned clock_in_pass);
    // A register write known only by the sample it comes before (the next one).
    void write_before_next_sample(std::uint8_t reg, std::uint8_t value);
    // The status register as port 0x388 reads it now.
    std::uint8_t status() const { return timers_.status(); }
    // The next out.size() output samples.
    void generate(std::span<std::int16_t> out);

    // From now on generate() appends each voice's own samples (voices.h) to `voices`;
    // nullptr, none are made. Only then, or with a voice left unheard, is each voice summed
    // on its own: otherwise the channels go into the chip's one accumulator as ever.
    void set_voice_output(VoiceSamples* voices) { voice_output_ = voices; }
    bool keeps_voices() const { return voice_output_ != nullptr; }
    // The voices whose sum generate()'s output is. The others are made as ever, and the
    // chip's state is the same whoever is heard; they are only left out of the DAC's sum.
    void set_heard(VoiceMask voices) { heard_ = voices; }

    // The operator in a slot (0-17), for whoever shows its envelope.
    const Operator& slot(int index) const { return slots_[static_cast<std::size_t>(index)]; }

    // The DAC's view of a sum: clamped to 16 bits, then with the low bits its
    // floating-point format cannot carry cleared.
    static std::int16_t dac_output(std::int32_t sum);

private:
    // A register copy on its way into the ring, due from the pass `due`.
    enum class Target : std::uint8_t {
        operator_register,
        frequency,
        connection,
        feedback,
        depth,
        rhythm
    };
    struct Pending {
        std::uint64_t due;
        Target target;
        std::uint8_t index;  // slot or channel
        std::uint8_t reg;
        std::uint8_t value;
    };

    void dispatch(std::uint8_t reg, std::uint8_t value, const WriteTiming& timing);
    void schedule(Target target, int index, std::uint8_t reg, std::uint8_t value, unsigned passes);
    void apply(const Pending& write);
    void apply_due();
    void refresh_key(int slot);
    void render_block(std::span<std::int16_t> out);
    // The voices' samples of a run of `length` made voice by voice, with the channels
    // below `melodic_channels` sounding as channels, and the heard sum of them in mix_.
    void end_voices(std::size_t length, int melodic_channels, bool rhythm);
    void switch_rhythm_mode(bool rhythm);
    void fill_block(std::size_t length);

    std::array<Operator, 18> slots_{};
    std::array<ChannelRegisters, kChannels> channels_{};
    std::vector<Pending> pending_;

    // Registers read directly rather than through the ring.
    Reg01 r01_;
    Reg08 r08_;
    RegBD rhythm_;  // as the rhythm slots read it

    Timers timers_;
    bool csm_pulse_ = false;  // a Timer 1 overflow keys every channel for one sample

    // Free-running state, all from reset.
    std::uint64_t sample_ = 0;  // the pass that makes the next sample
    EnvelopeTimer envelope_timer_;
    NoiseGenerator noise_;
    // Channels 6-8's second operators reach the accumulator after it has been reset
    // for the next sample: what they added to the sample after the last one made, and
    // how much of that came from slots 16 and 17.
    std::int32_t late_sum_ = 0;
    std::int32_t late_pair_ = 0;
    // The mode the last pass was made in, and the latch the hi-hat reads the cymbal
    // operator's bits from (meaningful in rhythm passes only).
    bool rendered_rhythm_ = false;
    std::uint16_t cymbal_latch_ = 0;

    SampleBlock block_;
    std::array<std::int32_t, SampleBlock::kMaxLength + 1> mix_{};

    // Voice by voice: each channel's share of mix_, and each drum's own accumulator.
    VoiceSamples* voice_output_ = nullptr;
    VoiceMask heard_ = kAllVoices;
    bool by_voice_ = false;  // the last run of samples was made voice by voice
    std::array<std::array<std::int32_t, SampleBlock::kMaxLength + 1>, kVoices> voice_mix_{};
    // What each voice added to the sample after the last one made (of late_sum_), while
    // the runs are made voice by voice.
    std::array<std::int32_t, kVoices> voice_late_{};
};

}  // namespace machine::opl2
