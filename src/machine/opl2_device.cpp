#include "machine/opl2_device.h"

namespace machine {

void Opl2Device::render_until(Cycles now) {
    // Sample k is the pass that occupies cycles [288k, 288k + 288).
    const std::uint64_t target = now / kCyclesPerSample;
    if (target <= rendered_ || !synthesis_) return;
    const std::size_t count = static_cast<std::size_t>(target - rendered_);
    if (keep_samples_) {
        const std::size_t at = samples_.size();
        samples_.resize(at + count);
        synth_.generate(std::span<std::int16_t>(samples_.data() + at, count));
    } else {
        std::int16_t scratch[512];
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min<std::size_t>(count - done, std::size(scratch));
            synth_.generate(std::span<std::int16_t>(scratch, n));
            done += n;
        }
    }
    rendered_ = target;
}

void Opl2Device::write_data(Cycles now, std::uint8_t value) {
    render_until(now);
    if (write_listener_) write_listener_({now, index_, value});
    // The chip's master clock is the crystal divided by 4, and a data pulse that starts
    // between two of its edges is first seen at the later one: rounded up, so the last
    // crystal cycles of a pass give 72, which acts as the next pass's clock 0.
    if (!synthesis_) return;
    const auto clock_in_pass = static_cast<unsigned>((now % kCyclesPerSample + 3) / 4);
    synth_.write(index_, value, clock_in_pass);
}

std::uint8_t Opl2Device::read_status(Cycles now) {
    render_until(now);
    return synth_.status();
}

std::vector<std::int16_t> Opl2Device::take_samples() {
    std::vector<std::int16_t> out;
    out.swap(samples_);
    return out;
}

opl2::VoiceSamples Opl2Device::take_voices() {
    opl2::VoiceSamples out;
    out.swap(voices_);
    return out;
}

}  // namespace machine
