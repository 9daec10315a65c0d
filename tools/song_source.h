// The song source (src/data/song.txt) read and built into the module image the program
// carries: the fixed header, order list and instrument records, and the six patterns of
// the text. The notation is described at the top of song.txt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace song {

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

}  // namespace song
