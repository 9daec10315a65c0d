#include "host/formats/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "host/io/errors.h"

namespace host {

namespace {
constexpr std::size_t kBlock = 4096;
}  // namespace

void check_rate_option(int rate) {
    if (rate < 8'000 || rate > 192'000) throw UsageError("--rate must be between 8000 and 192000");
}

Resampler::Resampler(int from_hz, int to_hz, SampleSink sink, unsigned channels)
    : sink_(std::move(sink)),
      channels_(channels),
      out_(kBlock * channels),
      rounded_(kBlock * channels) {
    if (from_hz == to_hz) return;  // the samples pass as they are
    // Doubles in and out, in the samples' own scale: the rounding to 16 bits is ours, so
    // that libsoxr's dither, which it seeds from the time of day, never runs.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(from_hz, to_hz, channels, &error, &io, &quality, &runtime);
    if (error)
        throw HostError("cannot resample from " + std::to_string(from_hz) + " to " +
                        std::to_string(to_hz) + " Hz: " + error);
}

Resampler::~Resampler() {
    if (soxr_) soxr_delete(soxr_);
}

void Resampler::write(std::span<const std::int16_t> samples) {
    if (!soxr_) return sink_(samples);
    in_.assign(samples.begin(), samples.end());
    process(in_.data(), in_.size() / channels_);
}

void Resampler::finish() {
    if (soxr_) process(nullptr, 0);
}

// With no input, libsoxr gives out the filter's tail, block by block, until there is
// none left. Counts are of frames, a sample of each channel.
void Resampler::process(const double* in, std::size_t count) {
    const std::size_t room = out_.size() / channels_;
    for (;;) {
        std::size_t used = 0, made = 0;
        if (const soxr_error_t error =
                soxr_process(soxr_, in, count, &used, out_.data(), room, &made))
            throw HostError(std::string("resampling failed: ") + error);
        for (std::size_t i = 0; i < made * channels_; ++i)
            rounded_[i] = static_cast<std::int16_t>(
                std::clamp(std::lround(out_[i]), long{INT16_MIN}, long{INT16_MAX}));
        if (made > 0) sink_(std::span<const std::int16_t>(rounded_.data(), made * channels_));
        if (in) {
            in += used * channels_;
            count -= used;
            if (count == 0 && made < room) return;
        } else if (made == 0) {
            return;
        }
    }
}

}  // namespace host
