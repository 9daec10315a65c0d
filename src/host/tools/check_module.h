// retrace-tool check-module: a module checked against the format's limits, and what it
// plays when it passes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "data/module_format.h"
#include "host/run/song_run.h"

namespace host {

// The largest module: every position the player can name.
inline constexpr std::uintmax_t kMaxModuleBytes = data::kPositionSpace;

// A module file's bytes. A path that will not open or is a directory, or a file longer
// than kMaxModuleBytes, is a UsageError; one that fails while being read is a HostError.
std::vector<std::uint8_t> read_module_file(const std::filesystem::path& file);

// How many of an invalid module's errors are shown, unless every one is asked for.
inline constexpr std::size_t kErrorsShown = 10;

// A module checked as the program would play it (chip writes waiting): first against the
// format's limits, then, when it keeps to them, by playing it, which finds a tick whose
// work lasts longer than the time from one tick to the next. `run` is the song's, once
// it has been played.
struct ModuleCheck {
    std::vector<std::string> errors;
    std::optional<SongRun> run;
};
ModuleCheck check_module_image(std::span<const std::uint8_t> image);

// The first kErrorsShown of `errors`, then a line that counts the rest; every one with
// `all`. Each line is `prefix` and an error.
std::vector<std::string> errors_shown(const std::vector<std::string>& errors,
                                      const std::string& prefix, bool all);

// Channels, positions played, patterns and instruments used, effects used and the length
// of one pass, of a valid module.
std::string describe_module(std::span<const std::uint8_t> image, const SongRun& run);

// A valid module's passes, as the player plays them.
SongPasses song_passes(std::span<const std::uint8_t> image);

// Checks FILE, or the embedded module when there is none. Writes the description to
// `out`; for an
// invalid module writes its errors to `err` (the first kErrorsShown unless `all`) and throws
// UsageError; the file is read by read_module_file.
void check_module(const std::optional<std::filesystem::path>& file, bool all, std::ostream& out,
                  std::ostream& err);

}  // namespace host
