#include "machine/pit.h"

namespace machine {

namespace pit = platform::pit;

namespace {
// The first input-clock edge after `now`: a count written between two edges starts at
// the next one.
Cycles next_pit_clock(Cycles now) { return (now / kCyclesPerPitClock + 1) * kCyclesPerPitClock; }
}  // namespace

Pit::Pit(Cycles now) { load(now); }

void Pit::load(Cycles now) {
    counting_ = true;
    start_ = next_pit_clock(now);
    next_edge_ = start_ + period_cycles();
}

bool Pit::out_high(Cycles now) const {
    if (!counting_ || now < start_) return true;
    const std::uint64_t elapsed = (now - start_) / kCyclesPerPitClock;
    const std::uint32_t n = divisor();
    return elapsed % n < (n + 1) / 2;
}

bool Pit::write_control(Cycles now, std::uint8_t value) {
    if (pit::counter_select(value) != 0) return false;  // counters 1 and 2 drive nothing here
    const pit::ReadWrite access = pit::read_write(value);
    if (access == pit::kCounterLatch) {
        latched_ = true;
        latch_ = count(now);
        read_high_next_ = false;
        return false;
    }
    // A control word stops the counter until its new count arrives and sets OUT high.
    const bool rose = !out_high(now);
    access_ = access;
    counting_ = false;
    next_edge_ = kNever;
    write_high_next_ = false;
    read_high_next_ = false;
    latched_ = false;
    return rose;
}

void Pit::write_data(Cycles now, std::uint8_t value) {
    switch (access_) {
        case pit::kLowByte: divisor_ = value; break;
        case pit::kHighByte: divisor_ = static_cast<std::uint16_t>(value << 8); break;
        default:
            if (!write_high_next_) {
                pending_low_ = value;
                write_high_next_ = true;
                return;
            }
            write_high_next_ = false;
            divisor_ = static_cast<std::uint16_t>(value << 8 | pending_low_);
            break;
    }
    load(now);
}

std::uint16_t Pit::count(Cycles now) const {
    const std::uint32_t n = divisor();
    if (!counting_ || now < start_) return static_cast<std::uint16_t>(n);
    const std::uint64_t elapsed = (now - start_) / kCyclesPerPitClock;
    const auto phase = static_cast<std::uint32_t>(elapsed % n);
    // With an odd divisor the high half lasts one clock longer; both halves count down
    // by two from the divisor's even part.
    const std::uint32_t high_half = (n + 1) / 2;
    const std::uint32_t k = phase < high_half ? phase : phase - high_half;
    return static_cast<std::uint16_t>((n & ~1u) - 2 * k);  // 65,536 reads as 0
}

std::uint8_t Pit::read_data(Cycles now) {
    const std::uint16_t value = latched_ ? latch_ : count(now);
    std::uint8_t byte;
    switch (access_) {
        case pit::kLowByte:
            byte = static_cast<std::uint8_t>(value);
            latched_ = false;
            break;
        case pit::kHighByte:
            byte = static_cast<std::uint8_t>(value >> 8);
            latched_ = false;
            break;
        default:
            byte = static_cast<std::uint8_t>(read_high_next_ ? value >> 8 : value);
            if (read_high_next_) latched_ = false;
            read_high_next_ = !read_high_next_;
            break;
    }
    return byte;
}

}  // namespace machine
