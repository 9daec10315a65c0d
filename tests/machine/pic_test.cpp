// The interrupt controller: priority, the mask and the end of interrupt.
#include "machine/pic.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc_fixture.h"
#include "platform/platform.h"

namespace machine_test {
namespace {

using InterruptController = PcTest;

TEST(Pic, PendingLineIsTheHighestPriorityRequestAboveEverythingInService) {
    struct Case {
        std::vector<int> requested, in_service;
        std::uint8_t mask;
        int pending;
    };
    const Case cases[] = {
        {{}, {}, 0x00, -1},      {{0}, {}, 0x00, 0},   {{0}, {}, 0x01, -1},  // masked
        {{0, 1}, {}, 0x01, 1},                          // the masked line lets the next one through
        {{7}, {}, 0x00, 7},      {{1}, {0}, 0x00, -1},  // a higher priority is in service
        {{2}, {2}, 0x00, -1},                           // the same line is in service
        {{0}, {1}, 0x00, 0},                            // a higher priority interrupts a lower one
        {{3, 6}, {5}, 0x08, -1},                        // 3 masked, 6 below the 5 in service
    };
    for (const Case& c : cases) {
        machine::Pic pic;
        for (int line : c.in_service) {
            pic.raise(line);
            pic.acknowledge(line);
        }
        for (int line : c.requested) pic.raise(line);
        pic.write_mask(c.mask);
        EXPECT_EQ(pic.pending(), c.pending) << "mask " << int{c.mask} << ", first request "
                                            << (c.requested.empty() ? -1 : c.requested.front());
    }
}

TEST_F(InterruptController, MaskedLineHoldsTheTickUntilUnmasked) {
    install_counter();
    platform::out8(0x21, 0xFF);
    pc.idle_until(pc.now() + kSecond);
    EXPECT_EQ(g_ticks, 0);
    platform::out8(0x21, 0x00);
    EXPECT_EQ(g_ticks, 1) << "the request waited in the controller and came at once";
}

TEST_F(InterruptController, MissingEndOfInterruptHoldsTheNextTick) {
    g_send_eoi = false;
    install_counter();
    pc.idle_until(pc.now() + kSecond);
    EXPECT_EQ(g_ticks, 1);
    platform::out8(0x20, 0x20);
    pc.idle_until(pc.now() + kSecond / 10);
    EXPECT_EQ(g_ticks, 2);
}

}  // namespace
}  // namespace machine_test
