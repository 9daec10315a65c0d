// --wav FILE: the chip's sound, resampled to --rate and its end faded over --fade, as a
// mono 16-bit WAV.
#include <cmath>
#include <cstdio>

#include "host/formats/fade_out.h"
#include "host/formats/resampler.h"
#include "host/formats/wav_writer.h"
#include "host/io/progress.h"
#include "host/outputs/output_kind.h"

namespace host {

namespace {

class WavOutput final : public RecorderOutput {
public:
    WavOutput(const std::filesystem::path& path, int rate, double fade, const RecordPlan& plan)
        : file_(path),
          // The run ends by its deadline at the latest, which bounds the samples it makes.
          wav_(file_, rate,
               (plan.deadline / machine::kCyclesPerSample + 1) * static_cast<std::uint64_t>(rate) /
                       machine::kSampleRate +
                   1),
          fade_(static_cast<std::size_t>(std::llround(fade * rate)),
                [this](std::span<const std::int16_t> s) { wav_.write(s); }),
          rate_(machine::kSampleRate, rate,
                [this](std::span<const std::int16_t> s) { fade_.write(s); }) {
        wav_.tag(plan.title.utf8, kRecordWavSoftware);
    }

    unsigned takes() const override { return kSamples; }
    void on_samples(std::span<const std::int16_t> samples) override { rate_.write(samples); }

    void finish() override {
        rate_.finish();
        fade_.finish();
        wav_.finish();
    }
    std::vector<Output*> files() override { return {&file_}; }
    void report(const RunEnd&, const RecordReport& to) override {
        if (to.list_written) std::fprintf(stderr, "%s\n", written_line(file_.path()).c_str());
    }

private:
    OutputFile file_;
    WavWriter wav_;
    FadeOut fade_;
    Resampler rate_;
};

class WavKind final : public OutputKind {
public:
    std::vector<OutputOption> options() override {
        return {{"--wav", "FILE",
                 "The chip's sound: mono 16-bit WAV at 49,716 Hz (- for standard output)", &path_},
                {"--rate", "HZ",
                 "--wav's sample rate, such as 44100 or 48000 (resampled by libsoxr); default "
                 "the chip's own, 49,716 Hz",
                 &rate_},
                {"--fade", "SECONDS", "Fade out the last SECONDS of --wav", &fade_}};
    }
    bool asked() const override { return path_.has_value(); }
    void check() const override {
        refuse_orphan(rate_.has_value(), asked(), "--rate", "--wav");
        refuse_orphan(fade_.has_value(), asked(), "--fade", "--wav");
        check_rate_option(rate_.value_or(machine::kSampleRate));
    }
    void check_length(double length) const override {
        const double fade = fade_.value_or(0.0);
        if (fade >= 0.0 && fade <= length) return;
        char text[96];
        std::snprintf(text, sizeof text, "--fade must be between 0 and the recording's %.2f s",
                      length);
        throw UsageError(text);
    }
    std::vector<std::pair<std::string, std::filesystem::path>> paths() const override {
        return {{"--wav", *path_}};
    }
    std::unique_ptr<RecorderOutput> open(const RecordPlan& plan) override {
        return std::make_unique<WavOutput>(*path_, rate_.value_or(machine::kSampleRate),
                                           fade_.value_or(0.0), plan);
    }

private:
    std::optional<std::filesystem::path> path_;
    std::optional<int> rate_;
    std::optional<double> fade_;
};

}  // namespace

std::unique_ptr<OutputKind> wav_output() { return std::make_unique<WavKind>(); }

}  // namespace host
