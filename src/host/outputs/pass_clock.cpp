#include "host/outputs/pass_clock.h"

#include "platform/hardware.h"

namespace host {

PassClock::PassClock(const SongPasses& song, unsigned passes)
    : passes_(passes), first_pass_ticks_(song.first_ticks), end_tick_(song.ticks(passes)) {}

void PassClock::on_access(const machine::Access& access) {
    if (end_ || !programs_timer_channel_0(access)) return;
    ++programmings_;
    if (programmings_ == 1) return;  // the start: tick 0 is a timer period away
    const unsigned long tick = programmings_ - 2;
    if (tick == first_pass_ticks_) second_pass_ = access.cycle;
    if (tick == end_tick_) {
        end_ = access.cycle;
        if (run_) run_->press_at(access.cycle, platform::keyboard::kEscape);
    }
}

}  // namespace host
