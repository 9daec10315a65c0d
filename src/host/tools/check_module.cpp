#include "host/tools/check_module.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "data/module.h"
#include "data/module_check.h"
#include "data/module_format.h"
#include "host/io/errors.h"
#include "host/io/input_file.h"
#include "host/run/song_run.h"
#include "machine/clock.h"

namespace host {

namespace {

std::string list(const std::set<unsigned>& values, bool in_hex) {
    if (values.empty()) return "none";
    std::string text;
    for (const unsigned v : values) {
        char item[8];
        std::snprintf(item, sizeof item, in_hex ? "%X" : "%u", v);
        text += (text.empty() ? "" : " ") + std::string(item);
    }
    return text;
}

double milliseconds(machine::Cycles cycles) { return 1000.0 * machine::cycles_to_seconds(cycles); }

// A tick that has not returned when the next is due leaves the program in front one
// access between ticks: the picture stands still, and a recording's run outlasts any
// deadline set from the song's length.
std::optional<std::string> tick_overrun(const data::ModuleSettings& s, const SongRun& run) {
    const TickWork& t = run.longest;
    if (!t.overran) return std::nullopt;
    char text[240];
    std::snprintf(text, sizeof text,
                  "position %u (pattern %u), row %u%s: a tick's work takes %.2f ms, longer than "
                  "the %.2f ms from one tick to the next that divisor %04X gives; the picture "
                  "would stand still",
                  t.position, t.pattern, t.row,
                  t.tick == 0 ? "" : (", tick " + std::to_string(t.tick)).c_str(),
                  milliseconds(t.cycles), milliseconds(run.tick_period),
                  static_cast<unsigned>(s.timer_divisor));
    return text;
}

}  // namespace

std::vector<std::uint8_t> read_module_file(const std::filesystem::path& file) {
    return read_input_file(file, kMaxModuleBytes, "is longer than a module can be (65536 bytes)");
}

std::string describe_module(std::span<const std::uint8_t> image, const SongRun& run) {
    const data::ModuleSettings s = data::read_settings(image);
    const double rate = run.passes.tick_rate;

    char line[160];
    std::string text;
    if (s.channel_count > data::kMaxPlayedChannels)
        std::snprintf(line, sizeof line, "channels: %u (the first 9 played)\n", s.channel_count);
    else
        std::snprintf(line, sizeof line, "channels: %u\n", s.channel_count);
    text += line;
    if (s.restart_order > s.last_order)
        std::snprintf(line, sizeof line, "positions played: %u (0 to %u, then %u for ever)\n",
                      s.last_order + 2u, s.last_order, s.restart_order);
    else
        std::snprintf(line, sizeof line, "positions played: %u (0 to %u, then back to %u)\n",
                      s.last_order + 1u, s.last_order, s.restart_order);
    text += line;
    text += "patterns used: " + list(run.patterns, false) + "\n";
    std::snprintf(line, sizeof line, "instruments: %u records; cells use ", s.records);
    text += line + list(run.instruments, false) + "\n";
    text += "effects used: " + list(run.effects, true) + "\n";
    std::snprintf(
        line, sizeof line, "one pass: %.2f s (%u rows, %lu ticks at %.2f ticks a second)\n",
        static_cast<double>(run.passes.first_ticks) / rate, run.rows, run.passes.first_ticks, rate);
    text += line;
    return text;
}

ModuleCheck check_module_image(std::span<const std::uint8_t> image) {
    ModuleCheck check;
    // The program runs with its chip writes waiting on the timer.
    check.errors = data::check_module(image, 0);
    if (!check.errors.empty()) return check;
    check.run = run_song(image);
    if (const auto overrun = tick_overrun(data::read_settings(image), *check.run))
        check.errors.push_back(*overrun);
    return check;
}

std::vector<std::string> errors_shown(const std::vector<std::string>& errors,
                                      const std::string& prefix, bool all) {
    std::vector<std::string> lines;
    const std::size_t shown = all ? errors.size() : std::min(errors.size(), kErrorsShown);
    for (std::size_t i = 0; i < shown; ++i) lines.push_back(prefix + errors[i]);
    if (shown < errors.size())
        lines.push_back(prefix + "and " + std::to_string(errors.size() - shown) +
                        " more; retrace-tool check-module --all lists every one");
    return lines;
}

SongPasses song_passes(std::span<const std::uint8_t> image) { return run_song(image).passes; }

void check_module(const std::optional<std::filesystem::path>& file, bool all, std::ostream& out,
                  std::ostream& err) {
    std::vector<std::uint8_t> bytes;
    if (file) bytes = read_module_file(*file);
    const std::span<const std::uint8_t> image =
        file ? std::span<const std::uint8_t>(bytes) : data::embedded_module();
    const ModuleCheck check = check_module_image(image);
    const std::string name = file ? input_name(*file) : "the embedded module";
    if (!check.errors.empty()) {
        for (const std::string& line : errors_shown(check.errors, name + ": ", all))
            err << line << "\n";
        throw UsageError(name + " is not a valid module (" + std::to_string(check.errors.size()) +
                         (check.errors.size() == 1 ? " error)" : " errors)"));
    }
    out << describe_module(image, *check.run);
}

}  // namespace host
