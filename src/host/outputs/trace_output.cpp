// --trace FILE: every port access, one line each (trace_writer.h).
#include <cstdio>

#include "host/formats/trace_writer.h"
#include "host/io/progress.h"
#include "host/outputs/output_kind.h"

namespace host {

namespace {

class TraceOutput final : public RecorderOutput {
public:
    TraceOutput(const std::filesystem::path& path, TraceWriter::Form form)
        : file_(path), trace_(file_, form) {}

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
                 "Every port access: cycle, in/out, port, width, value (tab-separated)", &path_},
                {"--trace-runs", "",
                 "--trace with the reads of one port in a row (and the writes of one value) as "
                 "one line, with three more columns: how many, and the cycle and value of the "
                 "last; a whole song in a few megabytes",
                 &runs_}};
    }
    bool asked() const override { return path_.has_value(); }
    void check() const override { refuse_orphan(runs_, asked(), "--trace-runs", "--trace"); }
    std::vector<std::pair<std::string, std::filesystem::path>> paths() const override {
        return {{"--trace", *path_}};
    }
    std::unique_ptr<RecorderOutput> open(const RecordPlan&) override {
        return std::make_unique<TraceOutput>(
            *path_, runs_ ? TraceWriter::Form::runs : TraceWriter::Form::lines);
    }

private:
    std::optional<std::filesystem::path> path_;
    bool runs_ = false;
};

}  // namespace

std::unique_ptr<OutputKind> trace_output() { return std::make_unique<TraceKind>(); }

}  // namespace host
