#include "machine/opl2/synth.h"

#include <algorithm>
#include <bit>

namespace machine::opl2 {

namespace {

// Channel registers by their low address nibble. The chip's decoder also answers at
// 9-B (channels 0-2) and E-F (channels 0-1); C and D select nothing.
int channel_of_nibble(unsigned nibble) {
    if (nibble <= 8) return static_cast<int>(nibble);
    if (nibble <= 0xB) return static_cast<int>(nibble - 9);
    if (nibble >= 0xE) return static_cast<int>(nibble - 0xE);
    return -1;
}

// Rhythm key bits of 0xBD by slot, for slots 12-17 (bass drum twice, hi-hat, tom-tom,
// bass drum, snare drum, top cymbal).
constexpr std::uint8_t kRhythmKey[6] = {0x10, 0x01, 0x04, 0x10, 0x08, 0x02};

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
        case 0x01: waveform_select_enable_ = (value & 0x20) != 0; return;
        case 0x02: timers_.write_preset1(value); return;
        case 0x03: timers_.write_preset2(value); return;
        case 0x04: timers_.write_control(value); return;
        case 0x08:
            csm_ = (value & 0x80) != 0;
            note_select_ = (value & 0x40) != 0;
            for (auto& op : slots_) op.update(note_select_);
            return;
        case 0xBD:
            for (int slot = 0; slot < kSlots; ++slot)
                schedule(Target::depth, slot, reg, value, timing.depth(slot));
            schedule(Target::rhythm, 0, reg, value, timing.rhythm());
            return;
        default: break;
    }
    const unsigned group = reg & 0xE0u;
    if (group == 0x20 || group == 0x40 || group == 0x60 || group == 0x80 || group == 0xE0) {
        const int slot = slot_of_offset(reg & 0x1Fu);
        if (slot < 0) return;
        // With WSE clear the chip drops a waveform byte instead of storing it.
        if (group == 0xE0 && !waveform_select_enable_) return;
        schedule(Target::operator_register, slot, static_cast<std::uint8_t>(group), value,
                 timing.operator_register(slot));
        return;
    }
    const unsigned bank = reg & 0xF0u;
    if (bank != 0xA0 && bank != 0xB0 && bank != 0xC0) return;
    const int channel = channel_of_nibble(reg & 0x0Fu);
    if (channel < 0) return;
    const auto base = static_cast<std::uint8_t>(bank);
    if (bank == 0xC0) {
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
    const bool rhythm_key = slot >= 12 && (rhythm_ & 0x20) && (rhythm_ & kRhythmKey[slot - 12]);
    op.key = (op.reg_b0 & 0x20) != 0 || rhythm_key;
}

void Synth::apply(const Pending& write) {
    const std::uint8_t value = write.value;
    switch (write.target) {
        case Target::operator_register: {
            Operator& op = slots_[write.index];
            switch (write.reg) {
                case 0x20: op.reg20 = value; break;
                case 0x40: op.reg40 = value; break;
                case 0x60: op.reg60 = value; break;
                case 0x80: op.reg80 = value; break;
                default: op.waveform = value & 3; return;
            }
            op.update(note_select_);
            return;
        }
        case Target::frequency: {
            Operator& op = slots_[write.index];
            if (write.reg == 0xA0)
                op.fnum_low = value;
            else
                op.reg_b0 = value;
            refresh_key(write.index);
            op.update(note_select_);
            return;
        }
        case Target::connection: channels_[write.index].additive = (value & 1) != 0; return;
        case Target::feedback:
            channels_[write.index].feedback = static_cast<std::uint8_t>((value >> 1) & 7);
            return;
        case Target::depth: {
            Operator& op = slots_[write.index];
            op.deep_tremolo = (value & 0x80) != 0;
            op.deep_vibrato = (value & 0x40) != 0;
            op.update(note_select_);
            return;
        }
        case Target::rhythm:
            rhythm_ = value & 0x3F;
            for (int slot = 12; slot < kSlots; ++slot) refresh_key(slot);
            return;
    }
}

void Synth::generate(std::span<std::int16_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        apply_due();
        // Runs end where the tremolo steps, every 64 samples of the free-running counter.
        std::uint64_t length = std::min<std::uint64_t>(out.size() - done, 64 - (sample_ & 63));
        for (const Pending& write : pending_) length = std::min(length, write.due - sample_);
        if (csm_pulse_)
            length = 1;
        else if (csm_ && timers_.samples_to_timer1_overflow(sample_) != 0)
            length = std::min(length, timers_.samples_to_timer1_overflow(sample_));
        const auto n = static_cast<std::size_t>(length);
        render_block(out.subspan(done, n));
        done += n;
    }
}

void Synth::fill_block(std::size_t length) {
    block_.length = length;
    block_.forced_key = csm_pulse_;
    // A 210-step triangle: 0 up to 105 and back.
    block_.tremolo = static_cast<std::uint8_t>(tremolo_position_ < 105 ? tremolo_position_
                                                                       : 210 - tremolo_position_);
    block_.vibrato = vibrato_position_;
    for (std::size_t i = 0; i < length; ++i) {
        block_.steps[i] = &envelope_timer_.steps();
        block_.noise[i] = noise_.bit();

        envelope_timer_.end_sample();
        noise_.end_sample();
        const std::uint64_t sample = sample_ + i;
        if ((sample & 63) == 63)
            tremolo_position_ = static_cast<std::uint8_t>((tremolo_position_ + 1) % 210);
        if ((sample & 1023) == 1023)
            vibrato_position_ = static_cast<std::uint8_t>((vibrato_position_ + 1) & 7);
    }
}

void Synth::render_block(std::span<std::int16_t> out) {
    const std::size_t length = out.size();
    fill_block(length);
    std::fill(mix_.begin(), mix_.begin() + static_cast<std::ptrdiff_t>(length) + 1, 0);
    mix_[0] = late_sum_;

    const bool rhythm = (rhythm_ & 0x20) != 0;
    for (int channel = 0; channel < kChannels; ++channel) {
        if (rhythm && channel >= 6) break;
        // Slots 15-17 are added after the accumulator has moved on to the next sample.
        std::int32_t* carrier_mix = mix_.data() + (channel >= 6 ? 1 : 0);
        render_channel(slots_[static_cast<std::size_t>(modulator_slot(channel))],
                       slots_[static_cast<std::size_t>(carrier_slot(channel))],
                       channels_[static_cast<std::size_t>(channel)], block_, mix_.data(),
                       carrier_mix);
    }
    if (rhythm) render_rhythm(slots_, channels_[6], block_, mix_.data(), mix_.data() + 1);

    late_sum_ = mix_[length];
    for (std::size_t i = 0; i < length; ++i) out[i] = dac_output(mix_[i]);

    const bool overflow = timers_.advance(sample_, length);
    csm_pulse_ = csm_ && overflow;
    sample_ += length;
}

}  // namespace machine::opl2
