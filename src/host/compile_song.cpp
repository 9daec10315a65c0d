#include "host/compile_song.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "data/song_source.h"
#include "host/output_file.h"

namespace host {

int compile_song(const std::filesystem::path& song, const std::filesystem::path& output,
                 std::ostream& err) {
    std::ifstream in(song, std::ios::binary);
    // A file that will not open is one the user named wrongly, as vgm2wav treats it.
    if (!in) throw UsageError("cannot read " + song.string() + ": " + std::strerror(errno));
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw HostError("cannot read " + song.string());

    // Renaming the module into place would take the user's song with it.
    std::error_code same_error;
    if (std::filesystem::equivalent(song, output, same_error))
        throw UsageError(output.string() + " is the song itself; name another output");

    const data::CompiledSong compiled = data::compile_song(text);
    for (const data::SongError& e : compiled.errors)
        err << data::describe_song_error(song.string(), e) << "\n";
    if (!compiled.errors.empty()) return 2;

    OutputFile module(output);
    module.write(compiled.image);
    module.commit();
    return 0;
}

}  // namespace host
