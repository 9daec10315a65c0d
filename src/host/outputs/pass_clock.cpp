#include "host/outputs/pass_clock.h"

#include "host/formats/vgm_writer.h"
#include "host/run/song_run.h"
#include "machine/keyboard.h"
#include "platform/hardware.h"

namespace host {

PassClock::PassClock(const SongPasses& song, unsigned passes, machine::AccessObserver* next)
    : passes_(passes),
      first_pass_ticks_(song.first_ticks),
      end_tick_(song.ticks(passes)),
      next_(next) {}

void PassClock::on_access(const machine::Access& access) {
    if (next_) next_->on_access(access);
    if (end_ || !programs_timer_channel_0(access)) return;
    ++programmings_;
    if (programmings_ == 1) return;  // the start: tick 0 is a timer period away
    const unsigned long tick = programmings_ - 2;
    if (tick == first_pass_ticks_) {
        second_pass_ = access.cycle;
        // Before any of the tick's chip writes, which come after its timer programming.
        if (log_ && passes_ >= 2) log_->loop_from(access.cycle);
    }
    if (tick == end_tick_) {
        end_ = access.cycle;
        if (keyboard_) keyboard_->schedule(access.cycle, platform::keyboard::kEscape);
    }
}

// Looping is a VGM player going on from the end of the data at the loop point with the
// chip as the end left it, so the end must leave it as the loop point found it. The first
// pass cannot be the loop: it began from the chip's reset state and the player's start-up
// writes, which no later pass repeats. The second pass begins from the state the song
// leaves behind each time round, and so does the tick after the last pass; the log
// therefore ends just before that tick, and leaves out the next pass's first writes and
// the shut-down, whose keying off and silencing of every channel would be heard at each
// turn of the loop.
void PassClock::on_chip_write(const machine::ChipWrite& write) {
    if (!log_ || (passes_ >= 2 && end_ && write.cycle >= *end_)) return;
    log_->write(write);
}

void PassClock::finish_log(machine::Cycles run_end) {
    if (!log_) return;
    log_->finish(passes_ >= 2 && end_ ? *end_ : run_end);
}

}  // namespace host
