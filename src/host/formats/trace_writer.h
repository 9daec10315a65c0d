// The port trace: one tab-separated line per port access, in the order they happened:
// clock cycle, "in" or "out", port (hex), width in bits, value (hex). Or in runs: the reads
// of one port in a row (a wait polling the retrace bit, the chip's status reads, the
// timer's count read over and over in the wait after a chip write), and the writes of one
// value to one port in a row, as one line with three more columns: how many there were,
// the cycle of the last and its value (hex). An access unlike those beside it is a run
// of 1.
#pragma once

#include <string>

#include "host/io/output_file.h"
#include "machine/access.h"

namespace host {

class TraceWriter : public machine::AccessObserver {
public:
    enum class Form { lines, runs };
    explicit TraceWriter(OutputFile& file, Form form = Form::lines) : file_(file), form_(form) {
        buffer_.reserve(kFlushAt + 64);
    }
    void on_access(const machine::Access& access) override;
    void on_repeated_reads(const machine::Access& first, std::uint64_t count,
                           machine::Cycles interval) override;
    void finish();

    // One line, without its newline; what on_access writes for a port access.
    static std::string format(const machine::Access& access);

private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    void add_run(const machine::Access& first, std::uint64_t count, const machine::Access& last);
    void end_run();
    void flush_if_full();

    OutputFile& file_;
    Form form_;
    std::string buffer_;
    // The run being gathered, in runs form.
    machine::Access run_{};
    std::uint64_t run_count_ = 0;
    machine::Access run_last_{};
};

}  // namespace host
