// The timer's interrupts over thirty seconds of the demo, counted from the divisors the
// program writes: the data sheet's square wave, restarted by each programming, gives one
// edge a period, and the PC must turn every edge into exactly one interrupt.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/hardware.h"
#include "shell/shell.h"
#include "support/run_record.h"

namespace {

using machine::Cycles;
namespace pit = platform::pit;

constexpr Cycles kSecond = machine::kOscillatorHzNum / machine::kOscillatorHzDen;
constexpr Cycles kInputClock = machine::kCyclesPerPitClock;
constexpr std::uint32_t kModuleDivisor = 0x428F;  // the embedded module's

// Counter 0 in mode 3 as the bus shows it being programmed. A control word stops it, and
// makes OUT rise if it was low; the count's second byte starts it at the next input clock;
// then OUT rises at the end of every period of `divisor` input clocks.
class TimerEdges : public machine::AccessObserver {
public:
    void on_access(const machine::Access& a) override {
        if (a.kind != machine::Access::Kind::port_out) return;
        const auto value = static_cast<std::uint8_t>(a.value);
        if (a.address == pit::kControlWord && pit::counter_select(value) == 0 &&
            pit::read_write(value) != pit::kCounterLatch) {
            ASSERT_EQ(pit::read_write(value), pit::kLowThenHigh);
            stop(a.cycle);
        } else if (a.address == pit::kCounter0) {
            if (!high_byte_next_) {
                low_ = value;
                high_byte_next_ = true;
                return;
            }
            high_byte_next_ = false;
            divisor_ = (value << 8 | low_) == 0 ? 0x10000u : (value << 8 | low_);
            start_ = (a.cycle / kInputClock + 1) * kInputClock;
            counting_ = true;
            if (divisor_ == kModuleDivisor && player_edges_ == 0) player_started_at_ = start_;
        }
    }
    // The waits read: no edge there.
    void on_repeated_reads(const machine::Access&, std::uint64_t, Cycles) override {}

    // Every edge up to `now`, the last period's included.
    std::uint64_t edges_until(Cycles now) {
        stop(now);
        return edges_;
    }
    std::uint64_t player_edges() const { return player_edges_; }
    Cycles player_time() const { return player_time_; }

private:
    void stop(Cycles now) {
        if (!counting_ || now < start_) return;
        const Cycles period = Cycles{divisor_} * kInputClock;
        const std::uint64_t periods = (now - start_) / period;
        edges_ += periods;
        if (divisor_ == kModuleDivisor) {
            player_edges_ += periods;
            player_time_ = start_ + periods * period - player_started_at_;  // to its last edge
        }
        const std::uint64_t clocks_into_period = (now - start_) % period / kInputClock;
        if (clocks_into_period >= (divisor_ + 1) / 2) ++edges_;  // OUT was low
        counting_ = false;
    }

    // The BIOS left it counting from power-on, 65,536 input clocks a period.
    bool counting_ = true;
    Cycles start_ = kInputClock;
    std::uint32_t divisor_ = 0x10000;
    std::uint8_t low_ = 0;
    bool high_byte_next_ = false;
    std::uint64_t edges_ = 0;
    Cycles player_started_at_ = 0;
    std::uint64_t player_edges_ = 0;
    Cycles player_time_ = 0;
};

TEST(TimerTicks, EveryEdgeOfTheProgrammedTimerIsOneInterrupt) {
    TimerEdges timer;
    const host::RunEnd result = testing_support::run_program_until_escape(30 * kSecond, &timer).end;
    ASSERT_EQ(result.return_code, 0);

    EXPECT_EQ(result.timer_interrupts, timer.edges_until(result.end_cycle));
    // The module's rate, 1,193,182 / 17,039 = 70.03 ticks a second, a little slowed by the
    // input clocks each tick spends reprogramming the timer before its count restarts.
    const double rate = static_cast<double>(machine::kOscillatorHzNum) /
                        static_cast<double>(machine::kOscillatorHzDen * kInputClock) /
                        kModuleDivisor;
    const double seconds = machine::cycles_to_seconds(timer.player_time());
    EXPECT_GT(seconds, 29.9);
    const auto ticks = static_cast<double>(timer.player_edges());
    EXPECT_LE(ticks, seconds * rate);
    EXPECT_GE(ticks, seconds * rate * (1 - 1e-3)) << "ticks stretched by more than 0.1%";
}

}  // namespace
