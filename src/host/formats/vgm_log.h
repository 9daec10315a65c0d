// A VGM log as a player walks it: command by command from a cursor, with the YM3812 writes
// among them (of the first chip and, in a log of two, the second), its loop point and its
// GD3 tag. The walk checks every command as it goes; VgmLog's constructor walks the whole
// log once, so that a log it accepts never fails later.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace host {

// Where a walk of the log stands: the next command's offset, and the log's time there in
// its own samples (1/44,100 s) from the first command.
struct LogCursor {
    std::size_t offset = 0;
    std::uint64_t time = 0;
    friend bool operator==(const LogCursor&, const LogCursor&) = default;
};

struct LogWrite {
    std::uint8_t chip;  // 0, or 1 for the second YM3812 of a log of two
    std::uint8_t reg;
    std::uint8_t value;
};

// The GD3 tag's English strings, as UTF-8; empty where the log has none.
struct Gd3Tag {
    std::string title, game, system, author, date;
};

// What a log holds for the chips rendered and for the others.
struct VgmContents {
    std::uint64_t ym3812_writes = 0;  // of either chip rendered
    // Commands for other chips, by chip (or by command, for one the format does not tie
    // to a named chip), in the order they first appear.
    std::vector<std::pair<std::string, std::uint64_t>> skipped;
};

class VgmLog {
public:
    // Throws UsageError, naming the offset or the header field, for a file that is not VGM,
    // has a bad data offset, or holds a command that is unknown or cut short. `file` must
    // outlive the log.
    explicit VgmLog(std::span<const std::uint8_t> file);

    // The header says two YM3812s: the second is written by its own command.
    bool dual() const { return dual_; }
    std::uint64_t end_time() const { return end_.time; }
    LogCursor start() const { return start_; }
    // Where a player goes on from at the end; none for a log without a loop, or one whose
    // loop is empty or points between commands or past the end (loop_problem() says so).
    const std::optional<LogCursor>& loop() const { return loop_; }
    const std::string& loop_problem() const { return loop_problem_; }
    const Gd3Tag& tag() const { return tag_; }
    const VgmContents& contents() const { return contents_; }

    // The next write of a chip rendered from `at` on, with `at` moved past it; `at.time` is
    // the write's time. None at the end command, with `at` on it at the end's time.
    std::optional<LogWrite> next(LogCursor& at) const;

private:
    std::span<const std::uint8_t> file_;
    bool dual_ = false;
    LogCursor start_;
    LogCursor end_;
    std::optional<LogCursor> loop_;
    std::string loop_problem_;
    Gd3Tag tag_;
    VgmContents contents_;
};

// "1000 commands for the SN76489, 3 commands 0xC4": what a log's walk skipped.
std::string describe_skipped(const VgmContents& contents);

}  // namespace host
