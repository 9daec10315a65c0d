// retrace-tool record: the program on the virtual PC, unpaced, into files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct RecordOptions {
    double seconds = 60.0;  // clock time at which Esc is pressed
    std::optional<std::filesystem::path> wav;
    std::optional<std::filesystem::path> vgm;
    std::optional<std::filesystem::path> frames;  // a directory
    std::optional<std::filesystem::path> video;
    std::optional<std::filesystem::path> trace;
    std::vector<std::string> screenshots;          // "SECONDS:FILE"
    std::optional<std::filesystem::path> module;   // played instead of the embedded one
    std::optional<std::filesystem::path> message;  // plain text, typed instead of ours
    bool progress = false;                         // a progress line on standard error
};

// Returns the program's return code; throws UsageError or HostError.
int record(const RecordOptions& options);

}  // namespace host
