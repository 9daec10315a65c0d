// The logs that `retrace play FILE...` goes through, in order: a log as named; a playlist
// (.m3u, .m3u8) its lines that name files, comments and blank lines left out, each name
// taken from the list's own folder when it is not absolute; a folder its .vgm and .vgz
// files in name order.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host {

// A list or folder that cannot be read is one line in `errors`, and the rest go on.
std::vector<std::filesystem::path> expand_playlist(const std::vector<std::filesystem::path>& named,
                                                   std::vector<std::string>& errors);

}  // namespace host
