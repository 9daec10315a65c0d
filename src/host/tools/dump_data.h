// retrace-tool dump-data: the data the program carries, as files.
#pragma once

#include <filesystem>
#include <vector>

namespace host {

// Writes DIR/module.bin (the embedded module image) and DIR/message.bin (the stored
// message with its end marker and terminator, as the program carries it); and, for a user
// to start from, their sources as the tools take them: DIR/song.txt, the song text that
// compile-song builds module.bin from, and DIR/message.txt, the message as plain text
// for --message. DIR is made if it does not exist. A file already there that holds what
// would be written is left alone; one that holds anything else (an edited song.txt) is
// kept, and unless `force`, a HostError names it and nothing is written. Throws HostError;
// a file is either whole or not there. Returns the files written, in that order.
std::vector<std::filesystem::path> dump_data(const std::filesystem::path& dir, bool force = false);

}  // namespace host
