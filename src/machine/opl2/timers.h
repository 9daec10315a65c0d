// The two interval timers and the status register they raise flags in.
#pragma once

#include <cstdint>

#include "machine/opl2/registers.h"

namespace machine::opl2 {

class Timers {
public:
    void write_preset1(std::uint8_t value) { timer1_.preset = value; }
    void write_preset2(std::uint8_t value) { timer2_.preset = value; }
    void write_control(Reg04 value);

    std::uint8_t status() const { return status_byte(timer1_.flag, timer2_.flag); }

    // Counts the ticks that fall in samples [first, first + count) of the free-running
    // sample counter: Timer 1 at the end of every fourth, Timer 2 of every sixteenth.
    // Returns true when Timer 1 overflowed in them.
    bool advance(std::uint64_t first, std::uint64_t count);
    // Samples from `first` up to and including the one whose end overflows Timer 1;
    // 0 when Timer 1 is stopped.
    std::uint64_t samples_to_timer1_overflow(std::uint64_t first) const;

private:
    struct Timer {
        std::uint8_t preset = 0;  // 0x02 or 0x03
        std::uint8_t count = 0;
        bool flag = false;
        void control(bool was_running, bool running, bool masked);
        // Ticks the counter; returns true if it passed 255 at least once.
        bool tick(std::uint64_t ticks, bool running, bool masked);
    };
    Timer timer1_, timer2_;
    Reg04 control_;  // the last write without IRQ-RESET
};

}  // namespace machine::opl2
