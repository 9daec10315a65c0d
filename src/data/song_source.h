// The song source (src/data/song.txt, or a user's own in the same notation) read and built
// into a module image: the fixed header, order list and instrument records the program
// carries, and the six patterns of the text. Used at build time for the program's own
// module and by retrace-tool compile-song; the notation is described at the top of
// song.txt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace data {

// One mistake; `line` counts from 1, and 0 means the module as a whole.
struct SongError {
    std::size_t line;
    std::string text;
};

struct CompiledSong {
    std::vector<std::uint8_t> image;  // the whole module; empty when there are errors
    std::vector<SongError> errors;
};

CompiledSong compile_song(std::string_view text);

// A mistake as a compiler names one: "FILE:LINE: error: TEXT", or "FILE: error: TEXT"
// for one of the whole song.
std::string describe_song_error(std::string_view file, const SongError& error);

// The text of src/data/song.txt as the build compiled it, for the tools to hand out.
// Generated at build time into the library retrace_song_text, which is not the program's.
std::span<const std::uint8_t> embedded_song_text();

}  // namespace data
