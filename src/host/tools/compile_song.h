// retrace-tool compile-song: a song text in the program's notation, built into a module.
#pragma once

#include <filesystem>
#include <ostream>

namespace host {

// Compiles the song text at `song` into a module image at `output`, which appears only
// when whole. Returns 0; or, for a song with mistakes, writes each to `err` as one line
// naming file, line and channel, as the build names them, writes nothing and returns 2.
// A song that will not open, or an output that is the song itself, is a UsageError; an
// output that cannot be written is a HostError.
int compile_song(const std::filesystem::path& song, const std::filesystem::path& output,
                 std::ostream& err);

}  // namespace host
