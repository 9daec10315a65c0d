// Another module or message in place of the program's own, for musicians who write their
// own songs in the program's format, and for testing. Both are checked as the build
// checks the program's own before the program sees them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace host {

struct ProgramInputs {
    std::vector<std::uint8_t> module;   // the image; empty for the embedded module
    std::vector<std::uint8_t> message;  // the stored form; empty for the embedded message
};

// Reads a module image and a plain-text message (typed as it stands, 40 characters a
// line; a final line break is dropped). Every broken rule of either is named in the
// UsageError thrown, and so is a file that will not open; one that fails while being read
// is a HostError.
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
