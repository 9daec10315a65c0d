#include "host/tools/vgm2wav.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

#include "host/formats/resampler.h"
#include "host/formats/vgm_file.h"
#include "host/formats/vgm_format.h"
#include "host/formats/wav_writer.h"
#include "host/io/input_file.h"
#include "host/io/interrupt.h"
#include "host/io/output_file.h"
#include "host/io/progress.h"
#include "machine/clock.h"
#include "machine/opl2/synth.h"

namespace host {

namespace {

using vgm::hex;

constexpr std::uint64_t kChipRate = machine::kSampleRate;
// A log longer than this is told of before it is rendered: its WAV is large.
constexpr double kLongLogSeconds = 3600.0;

struct Command {
    std::size_t length;      // the command byte and what follows it
    std::uint64_t wait = 0;  // log samples after it
};

// The command at `at`, checked to lie whole within the file.
Command command_at(std::span<const std::uint8_t> file, std::size_t at) {
    if (at >= file.size())
        throw UsageError("the log runs to the end of the file (offset " + hex(file.size()) +
                         ") without its end command (" + hex(vgm::kEnd) + ")");
    const std::uint8_t c = file[at];
    const std::size_t left = file.size() - at;
    Command command{.length = 1};
    if (c == vgm::kWaitN) {
        command.length = 3;
        if (left >= 3) command.wait = file[at + 1] | file[at + 2] << 8;
    } else if (c == vgm::kWait735) {
        command.wait = 735;
    } else if (c == vgm::kWait882) {
        command.wait = 882;
    } else if (c >= vgm::kWaitShort && c <= vgm::kWaitShort + 0x0F) {
        command.wait = (c & 0x0Fu) + 1;
    } else if (c == vgm::kDataBlock) {
        command.length = 7;  // 0x67 0x66 type, then its 32-bit size and the data
        if (left >= 7) command.length += vgm::u32(file, at + 3);
    } else if (c != vgm::kEnd) {
        const std::optional<vgm::CommandShape> shape = vgm::command_shape(c);
        if (!shape) throw UsageError("unknown command " + hex(c) + " at offset " + hex(at));
        command.length = 1 + shape->operands;
        if (c >= vgm::kDacWriteWait && c <= vgm::kDacWriteWait + 0x0F) command.wait = c & 0x0Fu;
    }
    if (command.length > left)
        throw UsageError("the command " + hex(c) + " at offset " + hex(at) +
                         " is cut short: it takes " + std::to_string(command.length) +
                         " bytes, the file has " + std::to_string(left) + " from there");
    return command;
}

// Every command from the data's start up to the end command, with its offset; the first
// that is unknown or cut short stops the walk with a UsageError.
template <class Visit>
void for_each_command(std::span<const std::uint8_t> file, Visit&& visit) {
    std::size_t at = vgm::data_start(file);
    if (at > file.size())
        throw UsageError("bad data offset " + hex(vgm::u32(file, vgm::kDataOffsetField)) +
                         " (header field " + hex(vgm::kDataOffsetField) +
                         "): past the end of the file (" + hex(file.size()) + " bytes)");
    for (;;) {
        const Command command = command_at(file, at);
        if (file[at] == vgm::kEnd) return;
        visit(at, command);
        at += command.length;
    }
}

// "1000 commands for the SN76489, 200 for the second YM3812, 3 commands 0xC4": a command
// the format ties to no chip is named by its byte, and so always says "command".
std::string describe_skipped(const VgmContents& contents) {
    std::string text;
    for (const auto& [what, count] : contents.skipped) {
        const bool first = text.empty();
        const bool by_byte = what.starts_with("command ");
        if (!first) text += ", ";
        text += std::to_string(count);
        if (first || by_byte) text += count == 1 ? " command" : " commands";
        text += by_byte ? what.substr(std::string_view("command").size()) : " for the " + what;
    }
    return text;
}

// "1:02:03" for a long log.
std::string clock_time(double seconds) {
    const auto whole = static_cast<unsigned long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                  whole % 60);
    return text;
}

}  // namespace

void render_vgm(std::span<const std::uint8_t> file,
                const std::function<void(std::span<const std::int16_t>)>& sink) {
    machine::opl2::Synth synth;
    std::array<std::int16_t, 4096> buffer{};
    std::uint64_t log_time = 0;  // in log samples
    std::uint64_t rendered = 0;  // in chip samples
    const auto render_until = [&](std::uint64_t time) {
        const std::uint64_t target = vgm::chip_samples_at(time);
        while (rendered < target) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(target - rendered, buffer.size()));
            synth.generate(std::span(buffer.data(), n));
            sink(std::span<const std::int16_t>(buffer.data(), n));
            rendered += n;
        }
    };
    for_each_command(file, [&](std::size_t at, const Command& command) {
        if (file[at] == vgm::kWriteYm3812) {
            render_until(log_time);
            synth.write_before_next_sample(file[at + 1], file[at + 2]);
        }
        log_time += command.wait;
    });
    render_until(log_time);
}

VgmContents scan_vgm(std::span<const std::uint8_t> file) {
    // Counted by command byte, so that a long log costs no more than the walk.
    std::array<std::uint64_t, 256> counts{};
    std::array<std::size_t, 256> first_at{};
    VgmContents contents;
    for_each_command(file, [&](std::size_t at, const Command& command) {
        if (counts[file[at]]++ == 0) first_at[file[at]] = at;
        contents.log_samples += command.wait;
    });

    struct Chip {
        std::size_t first_at;
        std::string what;
        std::uint64_t commands;
    };
    std::vector<Chip> chips;
    for (unsigned c = 0; c < 256; ++c) {
        const auto shape = vgm::command_shape(static_cast<std::uint8_t>(c));
        if (counts[c] == 0 || !shape || c == vgm::kWriteYm3812) continue;
        std::string what = shape->chip.empty() ? "command " + hex(c) : std::string(shape->chip);
        const auto same = std::find_if(chips.begin(), chips.end(),
                                       [&what](const Chip& chip) { return chip.what == what; });
        if (same == chips.end()) {
            chips.push_back({first_at[c], std::move(what), counts[c]});
        } else {
            same->first_at = std::min(same->first_at, first_at[c]);
            same->commands += counts[c];
        }
    }
    std::sort(chips.begin(), chips.end(),
              [](const Chip& a, const Chip& b) { return a.first_at < b.first_at; });
    contents.ym3812_writes = counts[vgm::kWriteYm3812];
    for (Chip& chip : chips) contents.skipped.emplace_back(std::move(chip.what), chip.commands);
    return contents;
}

void vgm2wav(const std::filesystem::path& in, const std::filesystem::path& out, int rate,
             std::ostream& warnings, bool progress) {
    check_rate_option(rate);
    // Renaming the WAV into place would take the log with it.
    std::error_code not_there;
    if (std::filesystem::equivalent(in, out, not_there))
        throw UsageError(out.string() + " is the input itself; name another output");

    const VgmFile file = read_vgm_file(in);
    const std::string name = input_name(in) + (file.inflated ? " (inflated)" : "");
    VgmContents contents;
    try {
        contents = scan_vgm(file.bytes);
    } catch (const UsageError& e) {
        throw UsageError(name + ": " + e.what());
    }
    const std::string skipped = describe_skipped(contents);
    // Silence from a log that plays other chips, or names no YM3812, is not what was asked.
    if (contents.ym3812_writes == 0 &&
        (!contents.skipped.empty() || vgm::ym3812_clock(file.bytes) == 0))
        throw UsageError(name + ": no YM3812 writes to render" +
                         (skipped.empty() ? "" : "; skipped " + skipped));
    if (!skipped.empty()) warnings << name << ": warning: skipped " << skipped << "\n";
    // The synthesizer has the one clock; a log of a chip at another plays off its pitch.
    if (const std::uint32_t clock = vgm::ym3812_clock(file.bytes);
        clock != 0 && clock != vgm::kYm3812ClockHz) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.3f", double{vgm::kYm3812ClockHz} / clock);
        warnings << name << ": warning: the header's YM3812 runs at " << clock
                 << " Hz; rendered at " << vgm::kYm3812ClockHz << " Hz, every pitch is " << ratio
                 << " times the log's\n";
    }

    // The waits of a log can add up to years (each 3 bytes may wait 1.5 s); what the
    // recorder would never make is refused, and a large WAV is told of before it is begun.
    const double seconds = static_cast<double>(contents.log_samples) / vgm::kSampleRate;
    const std::uint64_t most_samples = (vgm::chip_samples_at(contents.log_samples) + kChipRate) *
                                       static_cast<std::uint64_t>(rate) / kChipRate;
    if (seconds > kMaxSoundSeconds)
        throw UsageError(name + ": its waits add up to " + clock_time(seconds) +
                         ", longer than the 24 hours vgm2wav renders");
    if (seconds > kLongLogSeconds) {
        char size[32];
        std::snprintf(size, sizeof size, "%.1f GB", static_cast<double>(most_samples) * 2 / 1e9);
        warnings << name << ": warning: the log plays for " << clock_time(seconds)
                 << "; its WAV takes " << size << "\n";
    }

    // Everything has been checked: rendering cannot fail on the log. An interrupt leaves
    // through the clean-up that removes the WAV.
    const InterruptHandlers handlers;
    OutputFile output(out);
    WavWriter wav(output, rate, most_samples);
    // A log the recorder wrote carries its title over into the WAV the recorder would
    // have written; libsndfile adds its version to a software string that does not name it.
    if (const std::string title = vgm::gd3_title(file.bytes); !title.empty())
        wav.tag(title, "retrace-tool vgm2wav (libsndfile)");
    Resampler resampler(static_cast<int>(kChipRate), rate,
                        [&wav](std::span<const std::int16_t> samples) { wav.write(samples); });
    Progress shown(progress ? stderr : nullptr, "rendering", seconds);
    std::uint64_t rendered = 0;
    render_vgm(file.bytes, [&](std::span<const std::int16_t> samples) {
        throw_if_interrupted();
        resampler.write(samples);
        rendered += samples.size();
        shown.at(static_cast<double>(rendered) / kChipRate);
    });
    resampler.finish();
    wav.finish();
    throw_if_interrupted();
    output.commit();
}

}  // namespace host
