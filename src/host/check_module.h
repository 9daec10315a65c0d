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

namespace host {

// The largest module: every position the player can name.
inline constexpr std::uintmax_t kMaxModuleBytes = data::kPositionSpace;

// A module file's bytes. A path that will not open or is a directory, or a file longer
// than kMaxModuleBytes, is a UsageError; one that fails while being read is a HostError.
std::vector<std::uint8_t> read_module_file(const std::filesystem::path& file);

// Channels, positions played, patterns and instruments used, effects used and the length
// of one pass, for a module that check_module found valid.
std::string describe_module(std::span<const std::uint8_t> image);

// How long a valid module's song plays, in the player's ticks: the first pass, from the
// start until the song comes back to a row it has played, and each pass after it, from
// that row round to it again, which differs from the first when the song comes back to
// a later position or at another speed.
struct SongPasses {
    unsigned long first_ticks;
    unsigned long later_ticks;
    double tick_rate;  // ticks a second, as the module's divisor sets the timer
    unsigned long ticks(unsigned passes) const {
        return passes == 0 ? 0 : first_ticks + (passes - 1) * later_ticks;
    }
};
SongPasses song_passes(std::span<const std::uint8_t> image);

// Checks FILE, or the embedded module when there is none, as the program would play it
// (chip writes waiting). Writes the description to `out`; for an invalid module writes
// each error to `err` and throws UsageError; the file is read by read_module_file.
void check_module(const std::optional<std::filesystem::path>& file, std::ostream& out,
                  std::ostream& err);

}  // namespace host
