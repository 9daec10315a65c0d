// Build step: reads the message source, checks it, and writes the stored message as a
// C++ source for retrace_data. Any mistake fails the build with file:line:column.
#include <cstdio>
#include <string>

#include "data/message_check.h"
#include "generator.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_message SOURCE.txt OUTPUT.cpp\n");
        return 2;
    }
    const std::string source_path = argv[1];
    const auto text = generator::read_text(source_path);
    if (!text) return generator::fail(source_path, "cannot read the message source");
    const auto at = [&](std::size_t line, std::size_t column) {
        return source_path + ":" + std::to_string(line) + ":" + std::to_string(column);
    };

    const data::MessageSource source = data::read_message_source(*text);
    for (const auto& e : source.errors) generator::fail(at(e.line, e.column), e.text);
    if (!source.errors.empty()) return 1;

    const data::StoredMessage stored = data::store_message(source.plain);
    for (const auto& e : stored.errors)
        generator::fail(at(e.position / data::kLineChars + 1, e.position % data::kLineChars + 1),
                        e.text);
    if (!stored.errors.empty()) return 1;

    return generator::write_whole(
        argv[2], generator::byte_array_source(
                     {"make_message", "src/data/message.txt", "data/message.h", "embedded_message"},
                     stored.bytes));
}
