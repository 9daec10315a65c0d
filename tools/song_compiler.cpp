// Build step: reads the song source, checks it against the embedded module's rules and
// the module format's limits, and writes the module image as a C++ source for
// retrace_data, and the text itself as one for the tools. Any mistake fails the build
// with file:line.
#include <cstdio>
#include <span>
#include <string>

#include "data/song_source.h"
#include "generator.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: song_compiler SONG.txt MODULE.cpp TEXT.cpp\n");
        return 2;
    }
    const std::string source_path = argv[1];
    const auto text = generator::read_text(source_path);
    if (!text) return generator::fail(source_path, "cannot read the song source");

    const data::CompiledSong song = data::compile_song(*text);
    for (const auto& e : song.errors)
        std::fprintf(stderr, "%s\n", data::describe_song_error(source_path, e).c_str());
    if (!song.errors.empty()) return 1;

    const int written = generator::write_whole(
        argv[2], generator::byte_array_source(
                     {"song_compiler", "src/data/song.txt", "data/module.h", "embedded_module"},
                     song.image));
    if (written != 0) return written;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
    return generator::write_whole(
        argv[3], generator::byte_array_source({"song_compiler", "src/data/song.txt",
                                               "data/song_source.h", "embedded_song_text"},
                                              std::span(bytes, text->size())));
}
