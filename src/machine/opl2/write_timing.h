// When a register write reaches each slot. The chip holds a written byte in a latch and
// copies it into its register ring at the target's next turn, so the first sample that
// uses it depends on the register, the slot and where in the 72-clock pass the write fell.
// Each function gives the pass, counted from the pass the write fell in (0), from which
// the slot's work sees the new value.
#pragma once

#include <optional>

namespace machine::opl2 {

class WriteTiming {
public:
    // A write whose data pulse starts `clock` master clocks (0-72) into its pass; 72 is
    // the next pass's clock 0, one pass later in every rule.
    static WriteTiming at_clock(unsigned clock) { return WriteTiming(clock); }
    // A write known only by the sample it comes before: placed just in time for the
    // carriers (channel registers) or for every slot (all others).
    static WriteTiming at_sample() { return WriteTiming(std::nullopt); }

    // 0x20-0x95 and 0xE0-0xF5 for slot s.
    unsigned operator_register(int slot) const {
        if (!clock_) return 0;
        return slot >= 3 ? late(*clock_, 4 * slot - 11, 1) : late(*clock_, 4 * slot + 61, 2);
    }
    // 0xA0-0xB8 for one of channel c's operators.
    unsigned frequency(int channel, bool carrier) const {
        if (!clock_) return channel <= 2 && !carrier ? 1 : 0;
        if (channel >= 3) return late(*clock_, 4 * channel - 11, 0);
        return late(*clock_, 4 * channel + 61, carrier ? 1 : 2);
    }
    // 0xC0-0xC8 bit 0; on channels 0-2 the switch acts at the modulator's turn.
    unsigned connection(int channel) const {
        if (!clock_) return channel <= 2 ? 1 : 0;
        if (channel >= 3) return late(*clock_, 4 * channel - 11, 0);
        return late(*clock_, 4 * channel + 61, 2);
    }
    // 0xC0-0xC8 bits 1-3, read at the modulator's turn.
    unsigned feedback(int channel) const {
        if (!clock_) return channel <= 5 ? 1 : 0;
        if (channel >= 6) return late(*clock_, 4 * channel - 11, 0);
        if (channel >= 3) return late(*clock_, 4 * channel - 11, 1);
        return late(*clock_, 4 * channel + 61, 2);
    }
    // 0xBD bits 6-7 for slot s: not in the ring, read directly at each slot's turn.
    unsigned depth(int slot) const {
        if (!clock_) return 0;
        return slot >= 2 ? late(*clock_, 4 * slot - 7, 0) : late(*clock_, 4 * slot + 65, 1);
    }
    // 0xBD bits 0-5, read once for all the rhythm slots.
    unsigned rhythm() const { return clock_ ? late(*clock_, 41, 0) : 0; }

private:
    explicit WriteTiming(std::optional<unsigned> clock) : clock_(clock) {}
    // `pass` if the write came no later than `last_clock`, else the pass after it.
    static unsigned late(unsigned clock, int last_clock, unsigned pass) {
        return static_cast<int>(clock) <= last_clock ? pass : pass + 1;
    }
    std::optional<unsigned> clock_;
};

}  // namespace machine::opl2
