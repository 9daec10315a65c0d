// The two interval timers and the status register they raise flags in.
#pragma once

#include <cstdint>

namespace machine::opl2 {

class Timers {
public:
    void write_preset1(std::uint8_t value) { timer1_.preset = value; }
    void write_preset2(std::uint8_t value) { timer2_.preset = value; }
    // Register 0x04: IRQ-RESET, the two masks and the two start bits.
    void write_control(std::uint8_t value);

    // Bits 7-5: IRQ, T1 and T2 flags; bits 2 and 1 always read high on this chip.
    std::uint8_t status() const;

    // Counts the ticks that fall in samples [first, first + count) of the free-running
    // sample counter: Timer 1 at the end of every fourth, Timer 2 of every sixteenth.
    // Returns true when Timer 1 overflowed in them.
    bool advance(std::uint64_t first, std::uint64_t count);
    // Samples from `first` up to and including the one whose end overflows Timer 1;
    // 0 when Timer 1 is stopped.
    std::uint64_t samples_to_timer1_overflow(std::uint64_t first) const;

private:
    struct Timer {
        std::uint8_t preset = 0;
        std::uint8_t count = 0;
        bool running = false;
        bool masked = false;
        bool flag = false;
        void control(bool mask, bool start);
        // Ticks the counter; returns true if it passed 255 at least once.
        bool tick(std::uint64_t ticks);
    };
    Timer timer1_, timer2_;
};

}  // namespace machine::opl2
