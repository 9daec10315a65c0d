// The interrupt controller: priority, the mask, the end of interrupt, and the commands it
// does not model.
#include "machine/pic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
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

// Nothing the program or the BIOS sends is left out; anything else would be carried out
// wrongly if it were let through, so it stops the run and says what it was.
TEST_F(InterruptController, ACommandItDoesNotModelIsAFaultThatNamesItAndChangesNothing) {
    for (const int line : {3, 0}) {
        pc.pic().raise(line);
        pc.pic().acknowledge(line);
    }
    const std::uint8_t commands[] = {
        0x63,  // specific EOI for line 3
        0x11,  // ICW1: a new initialisation, whose ICW2-4 would land in the mask
        0xA0,  // rotate on non-specific EOI
        0x0B,  // OCW3: read the in-service register
    };
    for (const std::uint8_t command : commands) {
        char name[8];
        std::snprintf(name, sizeof name, "%02Xh", command);
        try {
            platform::out8(0x20, command);
            ADD_FAILURE() << name << " was taken";
        } catch (const machine::MachineFault& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
        EXPECT_EQ(pc.pic().isr(), 0x09) << name;
    }
    platform::out8(0x20, 0x20);
    EXPECT_EQ(pc.pic().isr(), 0x08) << "the one it models ends the highest level in service";
}

}  // namespace
}  // namespace machine_test
