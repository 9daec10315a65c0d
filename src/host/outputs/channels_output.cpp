// --channels DIR: each chip voice's own sound as a WAV beside the mix (voice_wavs.h).
#include <cstdio>

#include "host/io/progress.h"
#include "host/outputs/output_kind.h"
#include "host/outputs/voice_wavs.h"

namespace host {

namespace {

class ChannelsOutput final : public RecorderOutput {
public:
    ChannelsOutput(const std::filesystem::path& path, const RecordPlan& plan)
        : wavs_(path, "--channels", plan.title.utf8, kRecordWavSoftware,
                plan.deadline / machine::kCyclesPerSample + 1),
          path_(path) {}

    unsigned takes() const override { return kVoices; }
    void on_voices(const machine::opl2::VoiceSamples& voices) override { wavs_.write(voices); }
    void finish() override { wavs_.finish(); }
    std::vector<Output*> files() override { return {&wavs_.directory()}; }
    void report(const RunEnd&, const RecordReport& to) override {
        if (to.list_written) std::fprintf(stderr, "%s\n", written_line(path_).c_str());
    }

private:
    VoiceWavs wavs_;
    std::filesystem::path path_;
};

class ChannelsKind final : public OutputKind {
public:
    std::vector<OutputOption> options() override {
        return {{"--channels", "DIR",
                 "Each chip channel's own sound as DIR/channel-N.wav (and each drum's, where "
                 "rhythm mode plays them), at 49,716 Hz sample for sample beside the mix; DIR "
                 "must be new or empty",
                 &path_}};
    }
    bool asked() const override { return path_.has_value(); }
    std::vector<std::pair<std::string, std::filesystem::path>> paths() const override {
        return {{"--channels", *path_}};
    }
    std::unique_ptr<RecorderOutput> open(const RecordPlan& plan) override {
        return std::make_unique<ChannelsOutput>(*path_, plan);
    }

private:
    std::optional<std::filesystem::path> path_;
};

}  // namespace

std::unique_ptr<OutputKind> channels_output() { return std::make_unique<ChannelsKind>(); }

}  // namespace host
