// retrace-tool dump-data: the data the program carries, as files.
#pragma once

#include <filesystem>

namespace host {

// Writes DIR/module.bin (the embedded module image) and DIR/message.bin (the stored
// message with its end marker and terminator, as the program carries it). DIR is made
// if it does not exist. Throws HostError; a file is either whole or not there.
void dump_data(const std::filesystem::path& dir);

}  // namespace host
