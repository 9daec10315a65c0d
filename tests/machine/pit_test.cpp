// The interval timer: its running count, its ticks, and a control word raising one.
#include "machine/pit.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc_fixture.h"
#include "platform/platform.h"

namespace machine_test {
namespace {

using Timer = PcTest;

TEST_F(Timer, TimerCountFallsByTwoAndRestartsFromTheDivisor) {
    program_timer(200);
    std::vector<std::uint16_t> counts;
    for (int i = 0; i < 200; ++i) counts.push_back(read_count());
    bool restarted = false;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(counts[i] % 2, 0u) << i;
        EXPECT_LE(counts[i], 200u) << i;
        EXPECT_GT(counts[i], 0u) << i;
        if (i > 0 && counts[i] > counts[i - 1]) restarted = true;
    }
    EXPECT_NE(counts.front(), counts.back());
    EXPECT_TRUE(restarted);
}

// The count as read back through the port, low byte then high, at one clock time.
std::uint16_t read_back(machine::Pit& pit, Cycles at) {
    const std::uint8_t low = pit.read_data(at);
    const std::uint8_t high = pit.read_data(at);
    return static_cast<std::uint16_t>(high << 8 | low);
}

TEST(TimerCount, FromTheLoadToTheFirstReloadForAnEvenAndAnOddDivisor) {
    constexpr Cycles kLoad = 100;  // between the input clocks at cycles 96 and 108
    struct Row {
        Cycles at;
        std::uint16_t of_6, of_5;
    };
    const Row rows[] = {
        {kLoad, 6, 5}, {107, 6, 5},  // until the next input clock the divisor reads as written
        {108, 6, 4},   {119, 6, 4},  // that clock takes it in, an odd one less one
        {120, 4, 2},   {131, 4, 2},  // then two less at each clock
        {132, 2, 0},   {143, 2, 0},  // an odd divisor's high half is one clock longer
        {144, 6, 4},                 // OUT falls, and the count starts again
    };
    for (const std::uint16_t divisor : {std::uint16_t{6}, std::uint16_t{5}}) {
        machine::Pit pit;
        pit.write_control(kLoad, 0x36);
        pit.write_data(kLoad, static_cast<std::uint8_t>(divisor));
        pit.write_data(kLoad, static_cast<std::uint8_t>(divisor >> 8));
        for (const Row& row : rows)
            EXPECT_EQ(read_back(pit, row.at), divisor == 6 ? row.of_6 : row.of_5)
                << "divisor " << divisor << ", cycle " << row.at;
    }
}

TEST_F(Timer, DivisorZeroCountsFrom65536) {
    program_timer(0);
    const std::uint16_t first = read_count();
    EXPECT_GT(first, 65000u);  // 65,536 reads as 0 only on the very first clock
    pc.idle_until(pc.now() + 6 * machine::kCyclesPerPitClock * 1000);
    const std::uint16_t later = read_count();
    EXPECT_LT(later, first);
    EXPECT_EQ(later % 2, 0u);
}

TEST_F(Timer, TicksComeOncePerTimerPeriod) {
    install_counter();
    platform::disable_interrupts();
    program_timer(17039);
    platform::enable_interrupts();
    const Cycles start = pc.now();
    pc.idle_until(start + 100 * kSecond);
    // 1,193,182 / 17,039 = 70.03 a second.
    EXPECT_NEAR(g_ticks, 100 * 1193181.818 / 17039, 1.0);
}

TEST_F(Timer, ControlWordRaisesTheTickWhenItLiftsAnOutputThatWasLow) {
    // A control word sets OUT high at once; from the low half of a square wave that is
    // a rising edge, and IRQ 0 sees it. The player's first programming can cost a tick.
    constexpr std::uint16_t kDivisor = 1000;
    constexpr Cycles kPeriod = kDivisor * machine::kCyclesPerPitClock;
    struct Case {
        Cycles into_period;
        int extra_ticks;
    };
    for (const Case c : {Case{kPeriod / 4, 0}, Case{3 * kPeriod / 4, 1}}) {
        install_counter();
        program_timer(kDivisor);
        pc.idle_until(pc.pit().next_edge());
        const int ticks = g_ticks;
        pc.idle_until(pc.now() + c.into_period);
        EXPECT_EQ(g_ticks, ticks);
        platform::out8(0x43, 0x36);
        EXPECT_EQ(g_ticks, ticks + c.extra_ticks) << c.into_period << " cycles into a period";
    }
}

}  // namespace
}  // namespace machine_test
