#include "host/tools/compile_song.h"

#include <string>
#include <system_error>

#include "data/song_source.h"
#include "host/io/input_file.h"
#include "host/io/output_file.h"

namespace host {

namespace {

// A 65,536-byte module written out as text, a dozen characters a four-byte cell and a
// line of comment on every row, is a few megabytes at most: a longer file is a mistake.
constexpr std::size_t kMaxSongTextBytes = 16 << 20;

}  // namespace

int compile_song(const std::filesystem::path& song, const std::filesystem::path& output,
                 std::ostream& err) {
    const std::vector<std::uint8_t> bytes = read_input_file(
        song, kMaxSongTextBytes, "is far longer than the text of any module can be (16 MiB)");
    const std::string text(bytes.begin(), bytes.end());

    // Renaming the module into place would take the user's song with it.
    std::error_code same_error;
    if (std::filesystem::equivalent(song, output, same_error))
        throw UsageError(output.string() + " is the song itself; name another output");

    const data::CompiledSong compiled = data::compile_song(text);
    for (const data::SongError& e : compiled.errors)
        err << data::describe_song_error(input_name(song), e) << "\n";
    if (!compiled.errors.empty()) return 2;

    OutputFile module(output);
    module.write(compiled.image);
    module.commit();
    return 0;
}

}  // namespace host
