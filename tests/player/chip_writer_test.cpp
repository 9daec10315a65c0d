// The chip writer: index, status reads, value, then the wait on the timer's running count.
#include "player/chip_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "player_fixture.h"

namespace player_test {
namespace {

using machine::Access;

class ChipWriter : public PlayerTest {};

TEST_F(ChipWriter, WaitsUnlessTheSwitchIsExactlyOne) {
    for (const std::uint8_t no_write_delay : std::to_array<std::uint8_t>({0, 2, 255})) {
        player::state.no_write_delay = no_write_delay;
        pc.bus.clear();
        std::vector<machine::ChipWrite> heard;
        pc.pc->opl2().set_write_listener(
            [&heard](const machine::ChipWrite& w) { heard.push_back(w); });
        player::opl_write(0xA3, 0x57);
        pc.pc->opl2().set_write_listener(nullptr);

        const auto& a = pc.bus.accesses;
        ASSERT_GE(a.size(), 12u);
        EXPECT_EQ(a[0], (Access{a[0].cycle, Access::Kind::port_out, 8, 0x388, 0xA3}));
        for (int i = 1; i <= 6; ++i) {
            EXPECT_EQ(a[i].kind, Access::Kind::port_in);
            EXPECT_EQ(a[i].address, 0x388);
        }
        EXPECT_EQ(a[7], (Access{a[7].cycle, Access::Kind::port_out, 8, 0x389, 0x57}));
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], (machine::ChipWrite{a[7].cycle, 0xA3, 0x57}));

        // Then pairs of count reads (low, high) until the high byte is neither H nor H + 1.
        const std::size_t reads = a.size() - 8;
        ASSERT_EQ(reads % 2, 0u);
        ASSERT_GE(reads, 4u);
        const auto high = static_cast<std::uint8_t>(a[9].value);
        for (std::size_t i = 8; i < a.size(); ++i) {
            EXPECT_EQ(a[i].kind, Access::Kind::port_in);
            EXPECT_EQ(a[i].address, 0x40);
        }
        for (std::size_t i = 11; i + 2 < a.size(); i += 2)
            EXPECT_TRUE(a[i].value == high || a[i].value == static_cast<std::uint8_t>(high + 1))
                << i;
        const auto last = static_cast<std::uint8_t>(a.back().value);
        EXPECT_NE(last, high);
        EXPECT_NE(last, static_cast<std::uint8_t>(high + 1));
    }
}

// Below 0x200 the count's high byte can only be 1 or 0; a wait that reads 0 first sees
// nothing but H and H + 1 for ever. Modules must keep the divisor at 0 or 0x200 and up.
TEST_F(ChipWriter, WaitNeverEndsWhenTheHighByteOnlyTakesTwoValues) {
    struct Case {
        std::uint16_t divisor;
        int clocks_on;  // where the wait starts: the count falls by 2 a clock
        bool ends;
    };
    // 0x180 after 100 clocks counts 0xB8 and 0x200 after 200 clocks 0x70: both start
    // from H = 0, but only 0x200 reloads to a third high byte.
    for (const Case t :
         {Case{0x0180, 100, false}, Case{0x0200, 200, true}, Case{0x0000, 100, true}}) {
        platform::out8(0x43, 0x36);
        platform::out8(0x40, static_cast<std::uint8_t>(t.divisor));
        platform::out8(0x40, static_cast<std::uint8_t>(t.divisor >> 8));
        pc.pc->idle_until(pc.pc->now() +
                          static_cast<machine::Cycles>(t.clocks_on) * machine::kCyclesPerPitClock);
        pc.pc->set_deadline(pc.pc->now() + machine::milliseconds_to_cycles(50));
        if (t.ends) {
            EXPECT_NO_THROW(player::pit_wait()) << t.divisor;
        } else {
            EXPECT_THROW(player::pit_wait(), machine::MachineFault) << t.divisor;
        }
        pc.pc->set_deadline(~machine::Cycles{0});
    }
}

TEST_F(ChipWriter, SwitchOneWritesIndexAndValueOnly) {
    player::state.no_write_delay = 1;
    pc.bus.clear();
    player::opl_write(0xB4, 0x31);
    const auto& a = pc.bus.accesses;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], (Access{a[0].cycle, Access::Kind::port_out, 8, 0x388, 0xB4}));
    EXPECT_EQ(a[1], (Access{a[1].cycle, Access::Kind::port_out, 8, 0x389, 0x31}));
}

}  // namespace
}  // namespace player_test
