// A sound's last samples faded out, in a straight line from full level to silence at the
// very end. Where the end is becomes known only when the sound stops, so the fade's
// length of samples is held back and passed on, faded, by finish().
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "host/formats/resampler.h"

namespace host {

// Sample i of a fade of n, scaled by (n - 1 - i) / n: the last is silent.
inline std::int16_t fade_sample(std::int32_t sample, std::uint64_t i, std::uint64_t n) {
    const double gain = static_cast<double>(n - 1 - i) / static_cast<double>(n);
    return static_cast<std::int16_t>(std::lround(sample * gain));
}

class FadeOut {
public:
    FadeOut(std::size_t length, SampleSink sink);

    void write(std::span<const std::int16_t> samples);
    // A sound shorter than the fade ends faded as far as the fade's own end is.
    void finish();

private:
    std::size_t length_;
    SampleSink sink_;
    std::vector<std::int16_t> held_;  // a ring of length_ samples, oldest at next_
    std::size_t next_ = 0;
    std::vector<std::int16_t> out_;
};

}  // namespace host
