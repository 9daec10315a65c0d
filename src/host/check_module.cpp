#include "host/check_module.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "data/module.h"
#include "data/module_check.h"
#include "data/module_format.h"
#include "host/input_file.h"
#include "host/output_file.h"
#include "machine/clock.h"

namespace host {

namespace {

// The player's speed before the first effect B.
constexpr unsigned kStartSpeed = 4;

// The set has already sorted the values and dropped repeats, so {10, 1} in hex gives "1 A". An
// item holds seven digits at most; snprintf would cut a longer one.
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

struct Walk {
    std::set<unsigned> patterns, instruments, effects;
    unsigned rows = 0;
    unsigned long ticks = 0;
    unsigned long later_ticks = 0;
};

double tick_rate(const data::ModuleSettings& s) {
    const unsigned divisor = s.timer_divisor == 0 ? 0x10000u : s.timer_divisor;
    return static_cast<double>(machine::kOscillatorHzNum) /
           static_cast<double>(machine::kOscillatorHzDen * machine::kCyclesPerPitClock * divisor);
}

// Plays the song position by position as the tick handler moves it, jumps and speed
// changes included, until it comes back to a row it has played: that is one pass. The
// passes after it go from that row round to it again, at the speeds its rows set, and
// before the first of them at the speed the pass before ended with.
Walk walk(std::span<const std::uint8_t> image, const data::ModuleSettings& s) {
    const unsigned played = std::min<unsigned>(s.channel_count, data::kMaxPlayedChannels);
    Walk w;
    constexpr std::size_t kNotSeen = ~std::size_t{0};
    std::vector<std::size_t> visit(256 * data::kRowsPerPattern, kNotSeen);
    std::vector<std::optional<unsigned>> speed_set;  // by visit, the speed a row set
    std::uint8_t order_pos = 0;
    std::uint8_t row = 0;
    unsigned speed = kStartSpeed;
    while (visit[order_pos * data::kRowsPerPattern + row] == kNotSeen) {
        visit[order_pos * data::kRowsPerPattern + row] = speed_set.size();
        speed_set.emplace_back();
        const std::uint8_t pattern = image[data::kOrderListAt + order_pos];
        w.patterns.insert(pattern);
        const std::size_t at =
            data::pattern_start(s, pattern) + std::size_t{row} * s.channel_count * data::kCellSize;
        for (unsigned k = 0; k < played; ++k) {
            const std::uint8_t* cell = &image[at + k * data::kCellSize];
            if (cell[1] != 0) w.instruments.insert(cell[1]);
            const unsigned effect = cell[2] & 0x0Fu;
            const std::uint8_t param = cell[3];
            if (effect != 0 || param != 0) w.effects.insert(effect);
            if (effect == 0xB) {
                speed = param;
                speed_set.back() = param;
            }
            if (effect == 0xC) {
                order_pos = static_cast<std::uint8_t>(param - 1);
                row = 63;
            }
            if (effect == 0xF && param == 0) {
                order_pos = static_cast<std::uint8_t>(s.restart_order - 1);
                row = 63;
            }
            if (effect == 0xF && param == 1) row = 63;
        }
        ++w.rows;
        w.ticks += speed == 0 ? 1 : speed;
        row = static_cast<std::uint8_t>(row + 1);
        if (row == data::kRowsPerPattern) {
            row = 0;
            order_pos = static_cast<std::uint8_t>(order_pos + 1);
            if (order_pos > s.last_order) order_pos = s.restart_order;
        }
    }
    for (std::size_t i = visit[order_pos * data::kRowsPerPattern + row]; i < speed_set.size();
         ++i) {
        speed = speed_set[i].value_or(speed);
        w.later_ticks += speed == 0 ? 1 : speed;
    }
    return w;
}

}  // namespace

std::vector<std::uint8_t> read_module_file(const std::filesystem::path& file) {
    // The size in the message is typed out, so it must be changed together with kMaxModuleBytes.
    return read_input_file(file, kMaxModuleBytes, "is longer than a module can be (65536 bytes)");
}

std::string describe_module(std::span<const std::uint8_t> image) {
    const data::ModuleSettings s = data::read_settings(image);
    const Walk w = walk(image, s);
    const double rate = tick_rate(s);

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
    text += "patterns used: " + list(w.patterns, false) + "\n";
    std::snprintf(line, sizeof line, "instruments: %u records; cells use ", s.records);
    text += line + list(w.instruments, false) + "\n";
    text += "effects used: " + list(w.effects, true) + "\n";
    std::snprintf(line, sizeof line,
                  "one pass: %.2f s (%u rows, %lu ticks at %.2f ticks a second)\n",
                  static_cast<double>(w.ticks) / rate, w.rows, w.ticks, rate);
    text += line;
    return text;
}

SongPasses song_passes(std::span<const std::uint8_t> image) {
    const data::ModuleSettings s = data::read_settings(image);
    const Walk w = walk(image, s);
    return {.first_ticks = w.ticks, .later_ticks = w.later_ticks, .tick_rate = tick_rate(s)};
}

void check_module(const std::optional<std::filesystem::path>& file, std::ostream& out,
                  std::ostream& err) {
    std::vector<std::uint8_t> bytes;
    if (file) bytes = read_module_file(*file);
    const std::span<const std::uint8_t> image =
        file ? std::span<const std::uint8_t>(bytes) : data::embedded_module();
    const std::vector<std::string> errors = data::check_module(image, 0);
    const std::string name = file ? file->string() : "the embedded module";
    if (!errors.empty()) {
        for (const std::string& e : errors) err << name << ": " << e << "\n";
        throw UsageError(name + " is not a valid module (" + std::to_string(errors.size()) +
                         (errors.size() == 1 ? " error)" : " errors)"));
    }
    out << describe_module(image);
}

}  // namespace host
