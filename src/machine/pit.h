// Intel 8253/8254 interval timer, channel 0 (the one wired to IRQ 0). Counting is modelled
// in mode 3 (square wave): the count falls by two per input clock and restarts from the
// divisor twice a period, once with OUT high and once with OUT low; each rising edge of
// OUT raises IRQ 0. The mode field of a control word is not read: every count runs so.
// Nothing is stepped: every value is computed from the clock on demand.
#pragma once

#include <cstdint>

#include "machine/clock.h"
#include "platform/hardware.h"

namespace machine {

class Pit {
public:
    // Power-on: the BIOS has channel 0 in mode 3 with divisor 0 (65,536).
    explicit Pit(Cycles now = 0);

    // Returns true when the write made OUT rise (a new control word while OUT was low).
    bool write_control(Cycles now, std::uint8_t value);
    void write_data(Cycles now, std::uint8_t value);
    std::uint8_t read_data(Cycles now);

    // The clock time of the next rising edge of OUT, or kNever while the counter waits
    // for its count.
    Cycles next_edge() const { return next_edge_; }
    // Called once the edge at next_edge() has been passed on to the interrupt controller.
    void edge_taken() { next_edge_ += period_cycles(); }

    std::uint32_t divisor() const { return divisor_ == 0 ? 0x10000u : divisor_; }
    std::uint16_t count(Cycles now) const;

    static constexpr Cycles kNever = ~Cycles{0};

private:
    Cycles period_cycles() const { return Cycles{divisor()} * kCyclesPerPitClock; }
    bool out_high(Cycles now) const;
    void load(Cycles now);

    platform::pit::ReadWrite access_ = platform::pit::kLowThenHigh;
    std::uint16_t divisor_ = 0;
    std::uint16_t pending_low_ = 0;
    bool write_high_next_ = false;
    bool read_high_next_ = false;
    bool latched_ = false;
    std::uint16_t latch_ = 0;
    bool counting_ = false;
    Cycles start_ = 0;  // the cycle of the input clock that began the first period
    Cycles next_edge_ = kNever;
};

}  // namespace machine
