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
    append_line(buffer_, access);
    buffer_ += '\n';
    if (buffer_.size() >= kFlushAt) {
        file_.write(buffer_);
        buffer_.clear();
    }
}

void TraceWriter::finish() {
    file_.write(buffer_);
    buffer_.clear();
}

}  // namespace host
