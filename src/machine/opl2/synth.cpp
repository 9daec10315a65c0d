#include "machine/opl2/synth.h"

#include <algorithm>
#include <bit>

namespace machine::opl2 {

namespace {

// The program's operator offsets and the decoder's slots agree on the two operators of
// each channel.
static_assert([] {
    for (int c = 0; c < kChannels; ++c) {
        const std::uint8_t m = ym3812::kModulatorOffsets[static_cast<std::size_t>(c)];
        if (slot_of_offset(m) != modulator_slot(c) ||
            slot_of_offset(static_cast<std::uint8_t>(m + ym3812::kCarrier)) != carrier_slot(c))
            return false;
    }
    return true;
}());

// The rhythm key bit that keys each of slots 12-17 in rhythm mode: the bass drum has two
// operators, the other voices one each.
bool rhythm_key(RegBD bd, int slot) {
    switch (slot) {
        case 12:
        case 15: return bd.bass_drum();
        case 13: return bd.hi_hat();
        case 14: return bd.tom_tom();
        case 16: return bd.snare_drum();
        case 17: return bd.top_cymbal();
        default: return false;
    }
}

}  // namespace

Synth::Synth() {
    pending_.reserve(64);
    for (auto& op : slots_) op.update(false);
}

std::int16_t Synth::dac_output(std::int32_t sum) {
    const std::int32_t clamped = std::clamp(sum, -32768, 32767);
    // The mantissa holds ten bits; the exponent drops whatever lies below them, which
    // rounds negative values down as well.
    const auto magnitude = static_cast<std::uint32_t>(clamped < 0 ? ~clamped : clamped);
    const int lost = std::max(0, static_cast<int>(std::bit_width(magnitude)) - 9);
    return static_cast<std::int16_t>(clamped & ~((1 << lost) - 1));
}

void Synth::write(std::uint8_t reg, std::uint8_t value, unsigned clock_in_pass) {
    dispatch(reg, value, WriteTiming::at_clock(clock_in_pass));
}

void Synth::write_before_next_sample(std::uint8_t reg, std::uint8_t value) {
    dispatch(reg, value, WriteTiming::at_sample());
}

void Synth::dispatch(std::uint8_t reg, std::uint8_t value, const WriteTiming& timing) {
    switch (reg) {
        case ym3812::kTest: r01_.raw = value; return;
        case ym3812::kTimer1: timers_.write_preset1(value); return;
        case ym3812::kTimer2: timers_.write_preset2(value); return;
        case ym3812::kTimerControl: timers_.write_control(Reg04{value}); return;
        case ym3812::kCsmNoteSelect:
            r08_.raw = value;
            for (auto& op : slots_) op.update(r08_.note_select());
            return;
        case ym3812::kDepthRhythm:
            for (int slot = 0; slot < kSlots; ++slot)
                schedule(Target::depth, slot, reg, value, timing.depth(slot));
            schedule(Target::rhythm, 0, reg, value, timing.rhythm());
            return;
        default: break;
    }
    const std::uint8_t group = operator_group(reg);
    if (group == ym3812::kAmVibEgKsrMult || group == ym3812::kKslTotalLevel ||
        group == ym3812::kAttackDecay || group == ym3812::kSustainRelease ||
        group == ym3812::kWaveSelect) {
        const int slot = slot_of_offset(reg);
        if (slot < 0) return;
        // With WSE clear the chip drops a waveform byte instead of storing it.
        if (group == ym3812::kWaveSelect && !r01_.waveform_select_enable()) return;
        schedule(Target::operator_register, slot, group, value, timing.operator_register(slot));
        return;
    }
    const std::uint8_t base = channel_group(reg);
    if (base != ym3812::kFnumLow && base != ym3812::kKeyOnBlockFnum &&
        base != ym3812::kFeedbackConnection)
        return;
    const int channel = channel_of_nibble(reg);
    if (channel < 0) return;
    if (base == ym3812::kFeedbackConnection) {
        schedule(Target::connection, channel, base, value, timing.connection(channel));
        schedule(Target::feedback, channel, base, value, timing.feedback(channel));
        return;
    }
    schedule(Target::frequency, modulator_slot(channel), base, value,
             timing.frequency(channel, false));
    schedule(Target::frequency, carrier_slot(channel), base, value,
             timing.frequency(channel, true));
}

void Synth::schedule(Target target, int index, std::uint8_t reg, std::uint8_t value,
                     unsigned passes) {
    Pending write{sample_ + passes, target, static_cast<std::uint8_t>(index), reg, value};
    // A later write to the same register never overtakes an earlier one still on its way.
    bool queued_behind = false;
    for (const Pending& other : pending_) {
        if (other.target == target && other.index == write.index && other.reg == reg) {
            write.due = std::max(write.due, other.due);
            queued_behind = true;
        }
    }
    if (write.due <= sample_ && !queued_behind)
        apply(write);
    else
        pending_.push_back(write);
}

void Synth::apply_due() {
    std::size_t kept = 0;
    for (const Pending& write : pending_) {
        if (write.due <= sample_)
            apply(write);
        else
            pending_[kept++] = write;
    }
    pending_.resize(kept);
}

void Synth::refresh_key(int slot) {
    Operator& op = slots_[static_cast<std::size_t>(slot)];
    op.key = op.registers.rB0.key_on() || (rhythm_.rhythm_mode() && rhythm_key(rhythm_, slot));
}

void Synth::apply(const Pending& write) {
    const std::uint8_t value = write.value;
    switch (write.target) {
        case Target::operator_register: {
            SlotRegisters& r = slots_[write.index].registers;
            switch (write.reg) {
                case ym3812::kAmVibEgKsrMult: r.r20.raw = value; break;
                case ym3812::kKslTotalLevel: r.r40.raw = value; break;
                case ym3812::kAttackDecay: r.r60.raw = value; break;
                case ym3812::kSustainRelease: r.r80.raw = value; break;
                default: r.rE0.raw = value; return;
            }
            slots_[write.index].update(r08_.note_select());
            return;
        }
        case Target::frequency: {
            SlotRegisters& r = slots_[write.index].registers;
            if (write.reg == ym3812::kFnumLow)
                r.rA0.raw = value;
            else
                r.rB0.raw = value;
            refresh_key(write.index);
            slots_[write.index].update(r08_.note_select());
            return;
        }
        case Target::connection: channels_[write.index].at_connection.raw = value; return;
        case Target::feedback: channels_[write.index].at_feedback.raw = value; return;
        case Target::depth:
            slots_[write.index].registers.rBD.raw = value;
            slots_[write.index].update(r08_.note_select());
            return;
        case Target::rhythm:
            rhythm_.raw = value;
            for (int slot = 12; slot < kSlots; ++slot) refresh_key(slot);
            return;
    }
}

void Synth::generate(std::span<std::int16_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        apply_due();
        // Runs end where the LFOs step: the tremolo from passes 64k + 1, the vibrato from
        // passes 1024k (see fill_block).
        std::uint64_t length = std::min<std::uint64_t>(
            {out.size() - done, 64 - ((sample_ + 63) & 63), 1024 - (sample_ & 1023)});
        for (const Pending& write : pending_) length = std::min(length, write.due - sample_);
        if (csm_pulse_)
            length = 1;
        else if (r08_.csm() && timers_.samples_to_timer1_overflow(sample_) != 0)
            length = std::min(length, timers_.samples_to_timer1_overflow(sample_));
        const auto n = static_cast<std::size_t>(length);
        render_block(out.subspan(done, n));
        done += n;
    }
}

void Synth::fill_block(std::size_t length) {
    block_.length = length;
    block_.forced_key = csm_pulse_;
    // Both LFOs count passes of the free-running counter. A tremolo step is flagged at
    // the end of pass 64k and latched for the operators before pass 64k + 1, so pass p
    // has position floor((p - 1) / 64) mod 210, and 209 after reset; one period (13,440
    // passes) added keeps p - 1 from wrapping. Its value is a triangle, 0 up to 105 and
    // back. The vibrato's eight positions step at the end of every 1024th pass.
    const auto tremolo_position = static_cast<unsigned>((sample_ + 13440 - 1) / 64 % 210);
    block_.tremolo = static_cast<std::uint8_t>(tremolo_position < 105 ? tremolo_position
                                                                      : 210 - tremolo_position);
    block_.vibrato = static_cast<std::uint8_t>((sample_ >> 10) & 7);
    for (std::size_t i = 0; i < length; ++i) {
        block_.steps[i] = &envelope_timer_.steps();
        block_.noise[i] = noise_.state();
        envelope_timer_.end_sample();
        noise_.end_sample();
    }
}

void Synth::switch_rhythm_mode(bool rhythm) {
    // The chip takes the new mode after slots 16 and 17 of the last pass have been worked
    // out but before they are added: they are added as the new mode adds them, twice in
    // rhythm mode and once outside it. Slot 15 is added before the change.
    late_sum_ += rhythm ? late_pair_ : -late_pair_ / 2;
    if (by_voice_) {
        // The same, voice by voice: slots 16 and 17 are channels 7 and 8's second
        // operators outside rhythm mode, and the snare drum and the top cymbal in it.
        auto move = [this](int from, int to, bool doubled) {
            voice_late_[static_cast<std::size_t>(to)] +=
                doubled ? 2 * voice_late_[static_cast<std::size_t>(from)]
                        : voice_late_[static_cast<std::size_t>(from)] / 2;
            voice_late_[static_cast<std::size_t>(from)] = 0;
        };
        if (rhythm) {
            move(7, kSnareDrum, true);
            move(8, kTopCymbal, true);
        } else {
            move(kSnareDrum, 7, false);
            move(kTopCymbal, 8, false);
        }
    }
    // Switched on, the hi-hat's latch is loaded at that moment, from slot 0's phase of
    // the new pass, and the hi-hat of that pass reads it.
    if (rhythm) cymbal_latch_ = slots_[0].phase.output();
    rendered_rhythm_ = rhythm;
}

void Synth::render_block(std::span<std::int16_t> out) {
    const std::size_t length = out.size();
    const auto end = static_cast<std::ptrdiff_t>(length) + 1;
    const bool rhythm = rhythm_.rhythm_mode();
    if (rhythm != rendered_rhythm_) switch_rhythm_mode(rhythm);
    fill_block(length);
    std::fill(mix_.begin(), mix_.begin() + end, 0);
    mix_[0] = late_sum_;
    // Voice by voice, each channel's share is what it added to the accumulator, and the
    // drums go into accumulators of their own: the channels are rendered exactly as
    // ever, through the one call that the optimiser inlines.
    const bool by_voice = voice_output_ || heard_ != kAllVoices;
    if (by_voice && !by_voice_) {
        voice_late_.fill(0);
        by_voice_ = true;
    }
    if (!by_voice) by_voice_ = false;
    const auto voice = [this](int v) { return voice_mix_[static_cast<std::size_t>(v)].data(); };

    // In rhythm mode channels 6-8 are the rhythm voices.
    const int melodic_channels = rhythm ? 6 : kChannels;
    std::int32_t before_pair = 0;
    for (int channel = 0; channel < melodic_channels; ++channel) {
        // Only the late operators reach the sample after the run: what channels 7 and 8
        // add there is slots 16 and 17's.
        if (channel == 7) before_pair = mix_[length];
        if (by_voice) std::copy(mix_.begin(), mix_.begin() + end, voice(channel));
        // Slots 15-17 are added after the accumulator has moved on to the next sample.
        std::int32_t* carrier_mix = mix_.data() + (channel >= 6 ? 1 : 0);
        render_channel(slots_[static_cast<std::size_t>(modulator_slot(channel))],
                       slots_[static_cast<std::size_t>(carrier_slot(channel))],
                       channels_[static_cast<std::size_t>(channel)], block_, mix_.data(),
                       carrier_mix);
        if (by_voice) {
            std::int32_t* share = voice(channel);
            for (std::ptrdiff_t k = 0; k < end; ++k)
                share[k] = mix_[static_cast<std::size_t>(k)] - share[k];
        }
    }
    if (rhythm) {
        std::int32_t* late = mix_.data() + 1;
        if (by_voice)
            for (const int v : {kBassDrum, kHiHat, kSnareDrum, kTomTom, kTopCymbal})
                std::fill(voice(v), voice(v) + end, 0);
        const RhythmMix drums =
            by_voice ? RhythmMix{voice(kBassDrum) + 1, voice(kHiHat), voice(kSnareDrum) + 1,
                                 voice(kTomTom), voice(kTopCymbal) + 1}
                     : RhythmMix{late, mix_.data(), late, mix_.data(), late};
        late_pair_ = render_rhythm(slots_, channels_[6], block_, drums, cymbal_latch_);
    } else {
        late_pair_ = mix_[length] - before_pair;
    }
    if (by_voice) end_voices(length, melodic_channels, rhythm);
    for (std::size_t i = 0; i < length; ++i) out[i] = dac_output(mix_[i]);
    late_sum_ = mix_[length];

    const bool overflow = timers_.advance(sample_, length);
    csm_pulse_ = r08_.csm() && overflow;
    sample_ += length;
}

void Synth::end_voices(std::size_t length, int melodic_channels, bool rhythm) {
    // Each voice's samples: its share of this run, which is nothing for the drums outside
    // rhythm mode and for channels 6-8 in it, and what it carried in from the last run.
    // The sum already holds all it carried in, and what of it came before the voices were
    // asked for, which is nobody's; it takes the drums' shares now.
    for (int v = 0; v < kVoices; ++v) {
        const bool made = v < kChannels ? v < melodic_channels : rhythm;
        std::int32_t* samples = voice_mix_[static_cast<std::size_t>(v)].data();
        if (!made) std::fill(samples, samples + length + 1, 0);
        if (v >= kChannels && made)
            for (std::size_t i = 0; i <= length; ++i) mix_[i] += samples[i];
        samples[0] += voice_late_[static_cast<std::size_t>(v)];
    }
    // Only the sum's last entry, the next run's start, goes on: the unheard voices leave
    // the samples before it.
    for (std::size_t v = 0; v < voice_mix_.size(); ++v) {
        const std::int32_t* samples = voice_mix_[v].data();
        if ((heard_ >> v & 1u) == 0)
            for (std::size_t i = 0; i < length; ++i) mix_[i] -= samples[i];
        voice_late_[v] = samples[length];
        // A voice is at most two operators, each at most 4,085, added twice in rhythm mode.
        if (voice_output_) {
            std::vector<std::int16_t>& kept = (*voice_output_)[v];
            for (std::size_t i = 0; i < length; ++i)
                kept.push_back(static_cast<std::int16_t>(samples[i]));
        }
    }
}

}  // namespace machine::opl2
