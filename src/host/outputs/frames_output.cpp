// --frames DIR: every frame shown, as a PNG each and a listing (frame_directory.h).
#include <cstdio>

#include "host/formats/png_writer.h"
#include "host/io/progress.h"
#include "host/outputs/frame_directory.h"
#include "host/outputs/output_kind.h"

namespace host {

namespace {

class FramesOutput final : public RecorderOutput {
public:
    FramesOutput(const std::filesystem::path& path, PngShape shape, const RecordPlan& plan)
        : frames_(path, shape),
          encoders_(*plan.encoders),
          inspector_(plan.inspector),
          path_(path) {}

    void on_retrace(const machine::ShownFrame& shown) override {
        if (inspector_)
            frames_.add(inspected(shown, *inspector_), encoders_);
        else
            frames_.add(shown.frame(), encoders_);
    }
    void finish() override {}  // the listing is written as the directory is finished
    std::vector<Output*> files() override { return {&frames_}; }
    void report(const RunEnd&, const RecordReport& to) override {
        if (to.list_written) std::fprintf(stderr, "%s\n", written_line(path_).c_str());
    }

private:
    FrameDirectory frames_;
    WorkerPool& encoders_;
    const Inspector* inspector_;
    std::filesystem::path path_;
};

class FramesKind final : public OutputKind {
public:
    std::vector<OutputOption> options() override {
        return {{"--frames", "DIR",
                 "Every displayed frame as DIR/frame-NNNNNN.png (320 x 200, palette, pHYs 6:5; "
                 "3,200 x 1,200 with --inspect) and DIR/frames.tsv (frame, retrace cycle, start "
                 "address); DIR must be new or empty",
                 &path_},
                {"--frames-scale", "1x1|5x6",
                 "1x1 (default) or 5x6: --frames at 1,600 x 1,200 with square pixels, for "
                 "viewers that ignore pHYs",
                 &scale_}};
    }
    bool asked() const override { return path_.has_value(); }
    bool shows_pictures() const override { return true; }
    void check() const override {
        refuse_orphan(!scale_.empty(), asked(), "--frames-scale", "--frames");
        shape();
    }
    std::vector<std::pair<std::string, std::filesystem::path>> paths() const override {
        return {{"--frames", *path_}};
    }
    std::unique_ptr<RecorderOutput> open(const RecordPlan& plan) override {
        if (plan.inspector && !scale_.empty())
            throw UsageError(
                "--frames-scale and --inspect: with the panel beside it the picture "
                "is always 5x6");
        return std::make_unique<FramesOutput>(*path_, shape(), plan);
    }

private:
    PngShape shape() const {
        if (scale_.empty() || scale_ == "1x1") return {.vga_aspect = true};
        if (scale_ == "5x6") return kScreenshotShape;
        throw UsageError(
            "--frames-scale is 1x1 (320 x 200, pixels 6:5 as the VGA drew them) or 5x6 "
            "(1,600 x 1,200, square pixels), not \"" +
            scale_ + "\"");
    }

    std::optional<std::filesystem::path> path_;
    std::string scale_;
};

}  // namespace

std::unique_ptr<OutputKind> frames_output() { return std::make_unique<FramesKind>(); }

}  // namespace host
