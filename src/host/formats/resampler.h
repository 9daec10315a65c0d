// Mono 16-bit sound from one sample rate to another, through libsoxr at its very high
// quality: 28-bit precision, linear phase, flat to 91% of the lower rate's Nyquist
// frequency and more than 170 dB down beyond it, far below what 16 bits can hold. It
// works in double precision on one thread and we round its output ourselves, without
// dither, so the same sound gives the same samples every time.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

struct soxr;

namespace host {

using SampleSink = std::function<void(std::span<const std::int16_t>)>;

// The rates --rate takes, telephone to studio; any other is a UsageError.
void check_rate_option(int rate);

class Resampler {
public:
    // Equal rates pass the samples through untouched. Throws HostError if libsoxr
    // refuses the rates. With two channels, samples come and go as left-right frames.
    Resampler(int from_hz, int to_hz, SampleSink sink, unsigned channels = 1);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    void write(std::span<const std::int16_t> samples);
    // Passes on what the filter still holds, so that the output lasts as long as the
    // input, to the sample; nothing may be written after it.
    void finish();

private:
    void process(const double* in, std::size_t count);

    soxr* soxr_ = nullptr;
    SampleSink sink_;
    unsigned channels_;
    std::vector<double> in_;
    std::vector<double> out_;
    std::vector<std::int16_t> rounded_;
};

}  // namespace host
