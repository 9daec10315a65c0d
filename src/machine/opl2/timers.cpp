#include "machine/opl2/timers.h"

namespace machine::opl2 {

namespace {

// Ticks at the end of each sample k with k % period == period - 1, for k in [first, end).
std::uint64_t ticks_between(std::uint64_t first, std::uint64_t end, unsigned period_log2) {
    return (end >> period_log2) - (first >> period_log2);
}

}  // namespace

void Timers::write_control(std::uint8_t value) {
    if (value & 0x80) {
        // IRQ-RESET acts alone: the rest of the byte is ignored.
        timer1_.flag = false;
        timer2_.flag = false;
        return;
    }
    timer1_.control((value & 0x40) != 0, (value & 0x01) != 0);
    timer2_.control((value & 0x20) != 0, (value & 0x02) != 0);
}

std::uint8_t Timers::status() const {
    std::uint8_t status = 0x06;
    if (timer1_.flag) status |= 0x40;
    if (timer2_.flag) status |= 0x20;
    if (timer1_.flag || timer2_.flag) status |= 0x80;
    return status;
}

void Timers::Timer::control(bool mask, bool start) {
    // A masked flag is held clear; starting loads the preset, stopping holds the count.
    masked = mask;
    if (masked) flag = false;
    if (start && !running) count = preset;
    running = start;
}

bool Timers::Timer::tick(std::uint64_t ticks) {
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
    const bool overflow1 = timer1_.tick(ticks_between(first, first + count, 2));
    timer2_.tick(ticks_between(first, first + count, 4));
    return overflow1;
}

std::uint64_t Timers::samples_to_timer1_overflow(std::uint64_t first) const {
    if (!timer1_.running) return 0;
    const std::uint64_t ticks = 256u - timer1_.count;
    const std::uint64_t first_tick = (first | 3);  // the first sample whose end ticks
    return first_tick + 4 * (ticks - 1) - first + 1;
}

}  // namespace machine::opl2
