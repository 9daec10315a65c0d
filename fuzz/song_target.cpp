// Any bytes as a song text: compile-song's reader and builder, and the lines it names
// mistakes with. Each result is either a module or errors, never both.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data/song_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const data::CompiledSong song =
        data::compile_song(std::string_view(reinterpret_cast<const char*>(data), size));
    if (song.errors.empty() == song.image.empty()) std::abort();
    for (const data::SongError& e : song.errors)
        static_cast<void>(data::describe_song_error("song.txt", e));
    return 0;
}
