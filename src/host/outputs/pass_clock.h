// The song's passes as the program plays them. The player programs the timer once as it
// starts and then again as the first thing each tick does, before any of the tick's chip
// writes; so the n-th programming of timer channel 0 after the first begins tick n - 1,
// and counting them finds the clock time at which each pass of the song begins, however
// much each tick's reprogramming stretches the timer's period.
#pragma once

#include <optional>

#include "host/run/run.h"
#include "host/run/sink.h"
#include "host/run/song_run.h"
#include "machine/access.h"

namespace host {

class PassClock final : public Sink {
public:
    // Presses Esc as the tick that would begin pass `passes` + 1 begins.
    PassClock(const SongPasses& song, unsigned passes);

    unsigned takes() const override { return kAccesses; }
    void start(Run& run) override { run_ = &run; }
    void on_access(const machine::Access& access) override;
    // Reads program no timer.
    void on_repeated_reads(const machine::Access&, std::uint64_t, machine::Cycles) override {}

    unsigned long passes() const { return passes_; }
    // When the second pass began, once it has.
    std::optional<machine::Cycles> second_pass() const { return second_pass_; }
    // When the last pass asked for ended (and Esc was pressed), once it has.
    std::optional<machine::Cycles> end() const { return end_; }

private:
    unsigned long passes_;
    unsigned long first_pass_ticks_;
    unsigned long end_tick_;
    Run* run_ = nullptr;
    unsigned long programmings_ = 0;
    std::optional<machine::Cycles> second_pass_;
    std::optional<machine::Cycles> end_;
};

}  // namespace host
