// Another module or message in place of the program's own, for musicians who write their
// own songs in the program's format, and for testing. Both are checked as the build
// checks the program's own before the program sees them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/run/song_run.h"

namespace host {

struct ProgramInputs {
    std::vector<std::uint8_t> module;   // the image; empty for the embedded module
    std::vector<std::uint8_t> message;  // the stored form; empty for the embedded message
    std::optional<SongPasses> song;     // the module's, as its check played them
};

// Reads a module image, checked as check-module checks it, and a plain-text message, read
// by data::read_message_text's rule (each line a row of the screen). The errors of either
// are listed in the UsageError thrown (the first kErrorsShown of them), and so is a file
// that will not open or a message in the stored form; one that fails while being read is
// a HostError.
ProgramInputs load_program_inputs(const std::optional<std::filesystem::path>& module,
                                  const std::optional<std::filesystem::path>& message);

// While alive, the program is loaded with these instead of its own.
class SelectedInputs {
public:
    explicit SelectedInputs(const ProgramInputs& inputs);
    ~SelectedInputs();
    SelectedInputs(const SelectedInputs&) = delete;
    SelectedInputs& operator=(const SelectedInputs&) = delete;
};

}  // namespace host
