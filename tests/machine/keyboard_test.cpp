// The keyboard controller's data port.
#include <gtest/gtest.h>

#include "pc_fixture.h"
#include "platform/platform.h"

namespace machine_test {
namespace {

using KeyboardPort = PcTest;

TEST_F(KeyboardPort, KeyboardPortHoldsTheLastScanCode) {
    pc.keyboard().schedule(pc.now() + 1000, 0x1E);
    pc.keyboard().schedule(pc.now() + 2000, 0x9E);
    EXPECT_EQ(platform::in8(0x60), 0x00);
    // Stops between the two due times, 1000 and 2000, so only the first code has arrived.
    pc.idle_until(pc.now() + 1500);
    EXPECT_EQ(platform::in8(0x60), 0x1E);
    pc.idle_until(pc.now() + 1500);
    EXPECT_EQ(platform::in8(0x60), 0x9E);
    // A read does not use the code up: with nothing newer due, the port repeats it.
    EXPECT_EQ(platform::in8(0x60), 0x9E);
}

}  // namespace
}  // namespace machine_test
