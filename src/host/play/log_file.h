// A log read from its file and checked as vgm2wav and the player take it: refused when it
// holds nothing for the YM3812, with a warning line for what it holds for other chips, for
// a loop that is none, and for a chip clocked off the card's.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "host/formats/vgm_file.h"
#include "host/formats/vgm_log.h"

namespace host {

struct LogFile {
    std::string name;  // as messages name it: the path, and "(inflated)" for a gzipped one
    std::unique_ptr<VgmFile> file;  // where the log's bytes stay put
    std::unique_ptr<VgmLog> log;
};

// Throws UsageError naming the file for one that read_vgm_file or VgmLog refuses, and for a
// log with no YM3812 writes while it has commands for other chips or names no YM3812.
LogFile open_log(const std::filesystem::path& path, std::ostream& warnings);

}  // namespace host
