#include "host/formats/vgm_log.h"

#include <algorithm>
#include <array>

#include "host/formats/vgm_format.h"
#include "host/io/errors.h"

namespace host {

namespace {

using vgm::hex;

struct Command {
    std::size_t length = 0;  // the command byte and what follows it, whole within the file
    std::uint64_t wait = 0;  // log samples after it
};

// The command at `at`, checked to lie whole within the file.
Command command_at(std::span<const std::uint8_t> file, std::size_t at) {
    if (at >= file.size())
        throw UsageError("the log runs to the end of the file (offset " + hex(file.size()) +
                         ") without its end command (" + hex(vgm::kEnd) + ")");
    const std::uint8_t c = file[at];
    const std::size_t left = file.size() - at;
    // Counted in 64 bits: a data block's 32-bit size and its 7 bytes before it would wrap a
    // 32-bit size_t (the page's), to a command of no length that the walk never leaves.
    std::uint64_t length = 1;
    Command command;
    if (c == vgm::kWaitN) {
        length = 3;
        if (left >= 3) command.wait = file[at + 1] | file[at + 2] << 8;
    } else if (c == vgm::kWait735) {
        command.wait = 735;
    } else if (c == vgm::kWait882) {
        command.wait = 882;
    } else if (c >= vgm::kWaitShort && c <= vgm::kWaitShort + 0x0F) {
        command.wait = (c & 0x0Fu) + 1;
    } else if (c == vgm::kDataBlock) {
        length = 7;  // 0x67 0x66 type, then its 32-bit size and the data
        if (left >= 7) length += std::uint64_t{vgm::u32(file, at + 3)};
    } else if (c != vgm::kEnd) {
        const std::optional<vgm::CommandShape> shape = vgm::command_shape(c);
        if (!shape) throw UsageError("unknown command " + hex(c) + " at offset " + hex(at));
        length = 1 + std::uint64_t{shape->operands};
        if (c >= vgm::kDacWriteWait && c <= vgm::kDacWriteWait + 0x0F) command.wait = c & 0x0Fu;
    }
    if (length > std::uint64_t{left})
        throw UsageError("the command " + hex(c) + " at offset " + hex(at) +
                         " is cut short: it takes " + std::to_string(length) +
                         " bytes, the file has " + std::to_string(left) + " from there");
    command.length = static_cast<std::size_t>(length);  // at most `left`
    return command;
}

// UTF-16LE from `at` up to its NUL, as UTF-8; `at` moves past the NUL. False if the file
// ends first.
bool read_utf16(std::span<const std::uint8_t> file, std::size_t& at, std::size_t end,
                std::string& out) {
    const auto unit = [&](std::size_t i) {
        return static_cast<char32_t>(file[i] | file[i + 1] << 8);
    };
    while (at + 2 <= end) {
        char32_t c = unit(at);
        at += 2;
        if (c == 0) return true;
        if (c >= 0xD800 && c < 0xDC00 && at + 2 <= end && unit(at) >= 0xDC00 && unit(at) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(at) - 0xDC00);
            at += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // half a pair
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return false;
}

// GD3 1.00: "Gd3 ", its version, its length, then eleven NUL-terminated UTF-16LE strings:
// track, game, system and author, each in English and then in Japanese, then the date,
// who logged it and notes. A tag that is missing or cut short gives what it holds.
Gd3Tag read_gd3(std::span<const std::uint8_t> file) {
    Gd3Tag tag;
    if (file.size() < vgm::kGd3OffsetField + 4) return tag;
    const std::uint32_t relative = vgm::u32(file, vgm::kGd3OffsetField);
    const std::uint64_t tag_at = vgm::kGd3OffsetField + std::uint64_t{relative};
    if (relative == 0 || tag_at + 12 > file.size()) return tag;
    // Inside the file, and so within a size_t where that is 32 bits (the page's).
    const auto at = static_cast<std::size_t>(tag_at);
    if (vgm::u32(file, at) != vgm::kGd3Magic) return tag;
    const auto end = static_cast<std::size_t>(
        std::min<std::uint64_t>(file.size(), tag_at + 12 + vgm::u32(file, at + 8)));
    std::size_t next = at + 12;
    std::string* const english[] = {&tag.title, &tag.game, &tag.system, &tag.author};
    std::string ignored;
    for (std::string* field : english) {
        if (!read_utf16(file, next, end, *field)) return tag;
        if (!read_utf16(file, next, end, ignored)) return tag;
    }
    read_utf16(file, next, end, tag.date);
    return tag;
}

}  // namespace

VgmLog::VgmLog(std::span<const std::uint8_t> file) : file_(file) {
    const std::uint64_t data_at = vgm::data_start(file);
    if (data_at > std::uint64_t{file.size()})
        throw UsageError("bad data offset " + hex(vgm::u32(file, vgm::kDataOffsetField)) +
                         " (header field " + hex(vgm::kDataOffsetField) +
                         "): past the end of the file (" + hex(file.size()) + " bytes)");
    auto at = static_cast<std::size_t>(data_at);  // within the file, so within a size_t
    dual_ = vgm::ym3812_count(file) == 2;
    start_ = {at, 0};
    const std::uint32_t loop_field = vgm::u32(file, vgm::kLoopOffsetField);
    const std::uint64_t loop_at = vgm::kLoopOffsetField + std::uint64_t{loop_field};

    // Counted by command byte, so that a long log costs no more than the walk.
    std::array<std::uint64_t, 256> counts{};
    std::array<std::size_t, 256> first_at{};
    std::uint64_t time = 0;
    for (;;) {
        if (loop_field != 0 && at == loop_at) loop_ = LogCursor{at, time};
        const Command command = command_at(file, at);
        if (file[at] == vgm::kEnd) break;
        if (counts[file[at]]++ == 0) first_at[file[at]] = at;
        time += command.wait;
        at += command.length;
    }
    end_ = {at, time};

    if (loop_field != 0 && !loop_) {
        loop_problem_ = "its loop offset " + hex(loop_at) + " is not the start of a command";
    } else if (loop_ && (loop_->time == end_.time || vgm::u32(file, vgm::kLoopSamplesField) == 0)) {
        loop_problem_ = "its loop is empty";
        loop_.reset();
    }
    tag_ = read_gd3(file);

    const auto rendered = [this](unsigned c) {
        return c == vgm::kWriteYm3812 || (dual_ && c == vgm::kWriteSecondYm3812);
    };
    struct Chip {
        std::size_t first_at;
        std::string what;
        std::uint64_t commands;
    };
    std::vector<Chip> chips;
    for (unsigned c = 0; c < 256; ++c) {
        const auto shape = vgm::command_shape(static_cast<std::uint8_t>(c));
        if (counts[c] == 0 || !shape) continue;
        if (rendered(c)) {
            contents_.ym3812_writes += counts[c];
            continue;
        }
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
    for (Chip& chip : chips) contents_.skipped.emplace_back(std::move(chip.what), chip.commands);
}

std::optional<LogWrite> VgmLog::next(LogCursor& at) const {
    // The constructor has walked the log: every command from the start lies whole.
    while (at.offset < end_.offset) {
        const std::uint8_t c = file_[at.offset];
        const Command command = command_at(file_, at.offset);
        const std::size_t operands = at.offset + 1;
        at.offset += command.length;
        at.time += command.wait;
        if (c == vgm::kWriteYm3812 || (dual_ && c == vgm::kWriteSecondYm3812)) {
            return LogWrite{static_cast<std::uint8_t>(c == vgm::kWriteYm3812 ? 0 : 1),
                            file_[operands], file_[operands + 1]};
        }
    }
    return std::nullopt;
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

}  // namespace host
