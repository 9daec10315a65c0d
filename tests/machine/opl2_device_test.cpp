// The sound chip on its two ports: every register write handed over with its clock time.
#include "machine/opl2_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc_fixture.h"
#include "platform/platform.h"

namespace machine_test {
namespace {

using ChipPorts = PcTest;

TEST_F(ChipPorts, ChipWritesGoToTheListenerWithTheirClockTime) {
    std::vector<machine::ChipWrite> heard;
    pc.opl2().set_write_listener([&heard](const machine::ChipWrite& w) { heard.push_back(w); });
    platform::out8(0x388, 0xB0);
    platform::out8(0x389, 0x31);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (machine::ChipWrite{pc.now(), 0xB0, 0x31}));
    EXPECT_EQ(pc.opl2().reg(0xB0), 0x31);
    EXPECT_EQ(platform::in8(0x388) & 0x1F, 0x06);

    pc.opl2().set_write_listener(nullptr);
    platform::out8(0x389, 0x11);
    EXPECT_EQ(heard.size(), 1u) << "with no one listening nothing is kept";
    EXPECT_EQ(pc.opl2().reg(0xB0), 0x11) << "but the write still reaches the chip";
}

}  // namespace
}  // namespace machine_test
