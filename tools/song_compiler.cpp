// Build step: reads the song source, checks it against the embedded module's rules and
// the module format's limits, and writes the module image as a C++ source for
// retrace_data. Any mistake fails the build with file:line.
#include <cstdio>
#include <string>

#include "generator.h"
#include "song_source.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: song_compiler SONG.txt OUTPUT.cpp\n");
        return 2;
    }
    const std::string source_path = argv[1];
    const auto text = generator::read_text(source_path);
    if (!text) return generator::fail(source_path, "cannot read the song source");

    const song::CompiledSong song = song::compile_song(*text);
    for (const auto& e : song.errors)
        generator::fail(e.line == 0 ? source_path : source_path + ":" + std::to_string(e.line),
                        e.text);
    if (!song.errors.empty()) return 1;

    return generator::write_whole(
        argv[2], generator::byte_array_source(
                     {"song_compiler", "src/data/song.txt", "data/module.h", "embedded_module"},
                     song.image));
}
