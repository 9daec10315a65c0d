// The song's passes as the program plays them. The player programs the timer once as it
// starts and then again as the first thing each tick does, before any of the tick's chip
// writes; so the n-th programming of timer channel 0 after the first begins tick n - 1,
// and counting them finds the clock time at which each pass of the song begins, however
// much each tick's reprogramming stretches the timer's period.
#pragma once

#include <optional>

#include "host/formats/vgm_writer.h"
#include "host/run/song_run.h"
#include "machine/access.h"
#include "machine/keyboard.h"
#include "machine/opl2_device.h"

namespace host {

class PassClock : public machine::AccessObserver {
public:
    // Presses Esc as the tick that would begin pass `passes` + 1 begins. Every access is
    // passed on to `next`, if there is one.
    PassClock(const SongPasses& song, unsigned passes, machine::AccessObserver* next);

    void attach(machine::Keyboard& keyboard) { keyboard_ = &keyboard; }
    void on_access(const machine::Access& access) override;
    // Reads program no timer: they only go on.
    void on_repeated_reads(const machine::Access& first, std::uint64_t count,
                           machine::Cycles interval) override {
        if (next_) next_->on_repeated_reads(first, count, interval);
    }

    // When the second pass began, once it has.
    std::optional<machine::Cycles> second_pass() const { return second_pass_; }
    // When the last pass asked for ended (and Esc was pressed), once it has.
    std::optional<machine::Cycles> end() const { return end_; }

    // The run's chip writes, as they come, into `log`, which finish_log() ends, the run
    // having ended at `run_end`. A log of two passes or more loops from the start of the
    // second and ends where the last pass does; a log of one pass runs to the end, as the
    // WAV does.
    void log_to(VgmWriter& log) { log_ = &log; }
    void on_chip_write(const machine::ChipWrite& write);
    void finish_log(machine::Cycles run_end);

private:
    unsigned long passes_;
    unsigned long first_pass_ticks_;
    unsigned long end_tick_;
    machine::AccessObserver* next_;
    machine::Keyboard* keyboard_ = nullptr;
    unsigned long programmings_ = 0;
    std::optional<machine::Cycles> second_pass_;
    std::optional<machine::Cycles> end_;
    VgmWriter* log_ = nullptr;
};

}  // namespace host
