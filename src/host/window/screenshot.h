// The window's screenshots: the frame shown, as the recorder's --screenshot writes it (with
// the inspector's panel beside it while that is shown, as --inspect makes it), under the
// first free name retrace-0001.png, retrace-0002.png, ... in a directory.
#pragma once

#include <filesystem>
#include <vector>

namespace host {

// Returns the name taken. A file already there is never replaced, and a failed save
// (a HostError) leaves nothing behind.
std::filesystem::path save_screenshot(const std::vector<unsigned char>& png,
                                      const std::filesystem::path& directory);

}  // namespace host
