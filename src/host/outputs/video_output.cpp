// --video FILE: the run made into a video by ffmpeg as it goes (video_pipe.h).
#include <cstdio>

#include "host/formats/video_format.h"
#include "host/io/progress.h"
#include "host/outputs/output_kind.h"
#include "host/outputs/video_pipe.h"

namespace host {

namespace {

// Above the VGA's own rate a frame would only be shown twice.
constexpr unsigned kMaxVideoFps = 70;

class VideoOutput final : public RecorderOutput {
public:
    VideoOutput(const std::filesystem::path& path, unsigned fps, const Inspector* inspector)
        : video_(path, fps, inspector != nullptr), inspector_(inspector), path_(path) {}

    unsigned takes() const override { return kSamples; }
    void on_retrace(const machine::ShownFrame& shown) override {
        if (inspector_)
            video_.add_frame(inspected(shown, *inspector_));
        else
            video_.add_frame(shown.frame());
    }
    void on_samples(std::span<const std::int16_t> samples) override { video_.add_samples(samples); }
    void finish() override { video_.finish(); }
    std::vector<Output*> files() override { return {&video_.file()}; }
    void report(const RunEnd&, const RecordReport& to) override {
        if (to.list_written) std::fprintf(stderr, "%s\n", written_line(path_).c_str());
    }

private:
    VideoPipe video_;
    const Inspector* inspector_;
    std::filesystem::path path_;
};

class VideoKind final : public OutputKind {
public:
    std::vector<OutputOption> options() override {
        return {{"--video", "FILE",
                 "A video at 1,600 x 1,200 (3,200 x 1,200 with --inspect) and 70.086 frames a "
                 "second, made by ffmpeg from PATH, "
                 "as its name says: .mp4 or .mkv (H.264, AAC), .webm (VP9, Opus)",
                 &path_},
                {"--video-fps", "N",
                 "--video at this many frames a second (such as 60), each showing the picture on "
                 "the screen at its time",
                 &fps_}};
    }
    bool asked() const override { return path_.has_value(); }
    bool shows_pictures() const override { return true; }
    void check() const override {
        refuse_orphan(fps_.has_value(), asked(), "--video-fps", "--video");
        if (fps_ && (*fps_ == 0 || *fps_ > kMaxVideoFps))
            throw UsageError("--video-fps must be between 1 and 70");
        if (path_) video_container(*path_);
    }
    std::vector<std::pair<std::string, std::filesystem::path>> paths() const override {
        return {{"--video", *path_}};
    }
    std::unique_ptr<RecorderOutput> open(const RecordPlan& plan) override {
        return std::make_unique<VideoOutput>(*path_, fps_.value_or(0), plan.inspector);
    }

private:
    std::optional<std::filesystem::path> path_;
    std::optional<unsigned> fps_;
};

}  // namespace

std::unique_ptr<OutputKind> video_output() { return std::make_unique<VideoKind>(); }

}  // namespace host
