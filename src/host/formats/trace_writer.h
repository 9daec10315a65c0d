// The port trace: one tab-separated line per port access, in the order they happened:
// clock cycle, "in" or "out", port (hex), width in bits, value (hex).
#pragma once

#include <string>

#include "host/io/output_file.h"
#include "machine/access.h"

namespace host {

class TraceWriter : public machine::AccessObserver {
public:
    explicit TraceWriter(OutputFile& file) : file_(file) { buffer_.reserve(kFlushAt + 64); }
    void on_access(const machine::Access& access) override;
    void finish();

    // One line, without its newline; what on_access writes for a port access.
    static std::string format(const machine::Access& access);

private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    OutputFile& file_;
    std::string buffer_;
};

}  // namespace host
