// The sound chip on its two ports: every register write logged with its clock time.
#include "machine/opl2_device.h"

#include <gtest/gtest.h>

#include "pc_fixture.h"
#include "platform/platform.h"

namespace machine_test {
namespace {

using ChipPorts = PcTest;

TEST_F(ChipPorts, ChipWritesAreLoggedWithTheirClockTime) {
    platform::out8(0x388, 0xB0);
    platform::out8(0x389, 0x31);
    ASSERT_EQ(pc.opl2().writes().size(), 1u);
    EXPECT_EQ(pc.opl2().writes()[0], (machine::ChipWrite{pc.now(), 0xB0, 0x31}));
    EXPECT_EQ(pc.opl2().reg(0xB0), 0x31);
    EXPECT_EQ(platform::in8(0x388) & 0x1F, 0x06);

    pc.opl2().set_keep_writes(false);
    platform::out8(0x389, 0x11);
    EXPECT_EQ(pc.opl2().writes().size(), 1u) << "a long run keeps no log";
    EXPECT_EQ(pc.opl2().reg(0xB0), 0x11) << "but the write still reaches the chip";
}

}  // namespace
}  // namespace machine_test
