// retrace-tool record: the program on the virtual PC, unpaced, into files.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/outputs/output_kind.h"

namespace CLI {
class App;
}

namespace host {

struct RecordOptions {
    // The clock time at which Esc is pressed; without it, Esc is pressed as the song ends
    // its last pass of `loops`.
    std::optional<double> seconds;
    std::optional<unsigned> loops;                 // 1 if not given; only without `seconds`
    std::optional<std::filesystem::path> module;   // played instead of the embedded one
    std::optional<std::filesystem::path> message;  // plain text, typed instead of ours
    // The inspector's panel beside the picture in --frames, --screenshot and --video.
    bool inspect = false;
    bool progress = false;      // a progress line on standard error
    bool list_written = false;  // and at the end, the files written
    // Each output with its own options, as the command line gave them.
    std::vector<std::unique_ptr<OutputKind>> outputs = recorder_outputs();
};

// The record command's options, its outputs' among them, on `command`.
void add_record_options(CLI::App& command, RecordOptions& options);

// The options that the words of a command line after "record" give, as the command line
// reads them; throws UsageError for words it would refuse.
RecordOptions record_options(const std::vector<std::string>& words);

// Returns the program's return code; throws UsageError or HostError.
int record(const RecordOptions& options);

}  // namespace host
