#include "host/formats/trace_writer.h"

#include <charconv>

namespace host {

namespace {

void append_number(std::string& out, std::uint64_t value, int base) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, base);
    out.append(digits, end);
}

void append_line(std::string& out, const machine::Access& access) {
    append_number(out, access.cycle, 10);
    out += access.kind == machine::Access::Kind::port_in ? "\tin\t" : "\tout\t";
    append_number(out, access.address, 16);
    out += '\t';
    append_number(out, access.width, 10);
    out += '\t';
    append_number(out, access.value, 16);
}

bool is_port(const machine::Access& access) {
    return access.kind == machine::Access::Kind::port_in ||
           access.kind == machine::Access::Kind::port_out;
}

}  // namespace

std::string TraceWriter::format(const machine::Access& access) {
    std::string line;
    append_line(line, access);
    return line;
}

void TraceWriter::on_access(const machine::Access& access) {
    if (!is_port(access)) return;
    if (form_ == Form::runs) {
        add_run(access, 1, access);
        return;
    }
    append_line(buffer_, access);
    buffer_ += '\n';
    flush_if_full();
}

void TraceWriter::on_repeated_reads(const machine::Access& first, std::uint64_t count,
                                    machine::Cycles interval) {
    if (form_ == Form::lines || !is_port(first) || count == 0) {
        AccessObserver::on_repeated_reads(first, count, interval);
        return;
    }
    machine::Access last = first;
    last.cycle += (count - 1) * interval;
    add_run(first, count, last);
}

void TraceWriter::add_run(const machine::Access& first, std::uint64_t count,
                          const machine::Access& last) {
    const bool alike = run_count_ != 0 && first.kind == run_.kind && first.width == run_.width &&
                       first.address == run_.address &&
                       (first.kind == machine::Access::Kind::port_in || first.value == run_.value);
    if (!alike) {
        end_run();
        run_ = first;
    }
    run_count_ += count;
    run_last_ = last;
}

void TraceWriter::end_run() {
    if (run_count_ == 0) return;
    append_line(buffer_, run_);
    buffer_ += '\t';
    append_number(buffer_, run_count_, 10);
    buffer_ += '\t';
    append_number(buffer_, run_last_.cycle, 10);
    buffer_ += '\t';
    append_number(buffer_, run_last_.value, 16);
    buffer_ += '\n';
    run_count_ = 0;
    flush_if_full();
}

void TraceWriter::flush_if_full() {
    if (buffer_.size() < kFlushAt) return;
    file_.write(buffer_);
    buffer_.clear();
}

void TraceWriter::finish() {
    end_run();
    file_.write(buffer_);
    buffer_.clear();
}

}  // namespace host
