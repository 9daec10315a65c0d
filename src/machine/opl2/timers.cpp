#include "machine/opl2/timers.h"

namespace machine::opl2 {

namespace {

// Ticks at the end of each sample k with k % period == period - 1, for k in [first, end).
std::uint64_t ticks_between(std::uint64_t first, std::uint64_t end, unsigned period_log2) {
    return (end >> period_log2) - (first >> period_log2);
}

}  // namespace

void Timers::write_control(Reg04 value) {
    if (value.irq_reset()) {
        // IRQ-RESET acts alone: the rest of the byte is ignored.
        timer1_.flag = false;
        timer2_.flag = false;
        return;
    }
    timer1_.control(control_.start_timer1(), value.start_timer1(), value.mask_timer1());
    timer2_.control(control_.start_timer2(), value.start_timer2(), value.mask_timer2());
    control_ = value;
}

void Timers::Timer::control(bool was_running, bool running, bool masked) {
    // A masked flag is held clear; starting loads the preset, stopping holds the count.
    if (masked) flag = false;
    if (running && !was_running) count = preset;
}

bool Timers::Timer::tick(std::uint64_t ticks, bool running, bool masked) {
    if (!running || ticks == 0) return false;
    bool overflowed = false;
    while (ticks > 0) {
        const unsigned to_overflow = 256u - count;
        if (ticks < to_overflow) {
            count = static_cast<std::uint8_t>(count + ticks);
            break;
        }
        ticks -= to_overflow;
        count = preset;
        overflowed = true;
        // A short preset period would loop here once per overflow; a whole number of
        // periods changes nothing but the flag.
        ticks %= 256u - preset;
    }
    if (overflowed && !masked) flag = true;
    return overflowed;
}

bool Timers::advance(std::uint64_t first, std::uint64_t count) {
    const bool overflow1 = timer1_.tick(ticks_between(first, first + count, 2),
                                        control_.start_timer1(), control_.mask_timer1());
    timer2_.tick(ticks_between(first, first + count, 4), control_.start_timer2(),
                 control_.mask_timer2());
    return overflow1;
}

std::uint64_t Timers::samples_to_timer1_overflow(std::uint64_t first) const {
    if (!control_.start_timer1()) return 0;
    const std::uint64_t ticks = 256u - timer1_.count;
    const std::uint64_t first_tick = (first | 3);  // the first sample whose end ticks
    return first_tick + 4 * (ticks - 1) - first + 1;
}

}  // namespace machine::opl2
