// retrace-tool record: the program on the virtual PC, unpaced, into files.
#pragma once

#include <filesystem>
#include <optional>

namespace host {

struct RecordOptions {
    double seconds = 60.0;  // clock time at which Esc is pressed
    std::optional<std::filesystem::path> trace;
};

// Returns the program's return code; throws UsageError or HostError.
int record(const RecordOptions& options);

}  // namespace host
