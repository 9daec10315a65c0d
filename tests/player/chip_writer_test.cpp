// The chip writer: index, status reads, value, then the wait on the timer's running count.
#include <gtest/gtest.h>

#include "player/chip_writer.h"
#include "player_fixture.h"

namespace player_test {
namespace {

using machine::Access;

class ChipWriter : public PlayerTest {};

TEST_F(ChipWriter, WaitsUnlessTheSwitchIsExactlyOne) {
    for (const std::uint8_t no_write_delay : {0, 2, 255}) {
        player::state.no_write_delay = no_write_delay;
        pc.bus.clear();
        player::opl_write(0xA3, 0x57);

        const auto& a = pc.bus.accesses;
        ASSERT_GE(a.size(), 12u);
        EXPECT_EQ(a[0], (Access{a[0].cycle, Access::Kind::port_out, 8, 0x388, 0xA3}));
        for (int i = 1; i <= 6; ++i) {
            EXPECT_EQ(a[i].kind, Access::Kind::port_in);
            EXPECT_EQ(a[i].address, 0x388);
        }
        EXPECT_EQ(a[7], (Access{a[7].cycle, Access::Kind::port_out, 8, 0x389, 0x57}));
        EXPECT_EQ(pc.pc->opl2().reg(0xA3), 0x57);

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
            EXPECT_TRUE(a[i].value == high || a[i].value == static_cast<std::uint8_t>(high + 1)) << i;
        const auto last = static_cast<std::uint8_t>(a.back().value);
        EXPECT_NE(last, high);
        EXPECT_NE(last, static_cast<std::uint8_t>(high + 1));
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
