// --trace FILE: every port access, one line each (trace_writer.h).
#include <cstdio>

#include "host/formats/trace_writer.h"
#include "host/io/progress.h"
#include "host/outputs/output_kind.h"

namespace host {

namespace {

class TraceOutput final : public RecorderOutput {
public:
    explicit TraceOutput(const std::filesystem::path& path) : file_(path), trace_(file_) {}

    unsigned takes() const override { return kAccesses; }
    void on_access(const machine::Access& access) override { trace_.on_access(access); }
    void on_repeated_reads(const machine::Access& first, std::uint64_t count,
                           machine::Cycles interval) override {
        trace_.on_repeated_reads(first, count, interval);
    }
    void finish() override { trace_.finish(); }
    std::vector<Output*> files() override { return {&file_}; }
    void report(const RunEnd&, const RecordReport& to) override {
        if (to.list_written) std::fprintf(stderr, "%s\n", written_line(file_.path()).c_str());
    }

private:
    OutputFile file_;
    TraceWriter trace_;
};

class TraceKind final : public OutputKind {
public:
    std::vector<OutputOption> options() override {
        return {{"--trace", "FILE",
                 "Every port access: cycle, in/out, port, width, value (tab-separated)", &path_}};
    }
    bool asked() const override { return path_.has_value(); }
    std::vector<std::pair<std::string, std::filesystem::path>> paths() const override {
        return {{"--trace", *path_}};
    }
    std::unique_ptr<RecorderOutput> open(const RecordPlan&) override {
        return std::make_unique<TraceOutput>(*path_);
    }

private:
    std::optional<std::filesystem::path> path_;
};

}  // namespace

std::unique_ptr<OutputKind> trace_output() { return std::make_unique<TraceKind>(); }

}  // namespace host
