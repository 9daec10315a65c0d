// --vgm FILE: the chip's register writes as they are made, as a VGM log. A whole song of
// two passes or more loops from the start of the second.
#include <cstdio>

#include "host/formats/vgm_writer.h"
#include "host/io/progress.h"
#include "host/outputs/output_kind.h"
#include "host/outputs/pass_clock.h"

namespace host {

namespace {

// Looping is a VGM player going on from the end of the data at the loop point with the
// chip as the end left it, so the end must leave it as the loop point found it. The first
// pass cannot be the loop: it began from the chip's reset state and the player's start-up
// writes, which no later pass repeats. The second pass begins from the state the song
// leaves behind each time round, and so does the tick after the last pass; the log
// therefore ends just before that tick, and leaves out the next pass's first writes and
// the shut-down, whose keying off and silencing of every channel would be heard at each
// turn of the loop. A log of one pass runs to the end, as the WAV does.
class VgmOutput final : public RecorderOutput {
public:
    VgmOutput(const std::filesystem::path& path, const RecordPlan& plan)
        : file_(path), log_(file_, plan.title.utf16), passes_(plan.passes) {}

    unsigned takes() const override { return kChipWrites; }
    void on_chip_write(const machine::ChipWrite& write) override {
        if (looping()) {
            // Each tick programs the timer before any of its chip writes, so the second
            // pass is known before its first write comes.
            if (!loop_placed_ && passes_->second_pass()) {
                log_.loop_from(*passes_->second_pass());
                loop_placed_ = true;
            }
            if (passes_->end() && write.cycle >= *passes_->end()) return;
        }
        log_.write(write);
    }
    void on_end(const RunEnd& end) override { end_ = end.end_cycle; }

    void finish() override {
        if (looping() && !loop_placed_ && passes_->second_pass())
            log_.loop_from(*passes_->second_pass());
        log_.finish(looping() && passes_->end() ? *passes_->end() : end_);
    }
    std::vector<Output*> files() override { return {&file_}; }
    void report(const RunEnd&, const RecordReport& to) override {
        if (to.list_written) std::fprintf(stderr, "%s\n", written_line(file_.path()).c_str());
    }

private:
    bool looping() const { return passes_ && passes_->passes() >= 2; }

    OutputFile file_;
    VgmWriter log_;
    const PassClock* passes_;
    bool loop_placed_ = false;
    machine::Cycles end_ = 0;
};

class VgmKind final : public OutputKind {
public:
    std::vector<OutputOption> options() override {
        return {{"--vgm", "FILE",
                 "The chip's register writes as a VGM 1.51 log (YM3812), with a GD3 tag (- for "
                 "standard output)",
                 &path_}};
    }
    bool asked() const override { return path_.has_value(); }
    std::vector<std::pair<std::string, std::filesystem::path>> paths() const override {
        return {{"--vgm", *path_}};
    }
    std::unique_ptr<RecorderOutput> open(const RecordPlan& plan) override {
        return std::make_unique<VgmOutput>(*path_, plan);
    }

private:
    std::optional<std::filesystem::path> path_;
};

}  // namespace

std::unique_ptr<OutputKind> vgm_output() { return std::make_unique<VgmKind>(); }

}  // namespace host
