// The screen: mode and palette, the row table, the page flip and its retrace wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "display/display.h"
#include "display/triangle.h"
#include "machine/clock.h"
#include "platform/platform.h"
#include "support/recording_bus.h"

namespace {

using machine::Access;
using machine::Rgb6;

// Checks the screen setup and page flip through recorded port accesses, DAC entries and the
// simulated clock. The fixture only resets the display state, so each test calls the setup it
// depends on, such as building the row table before drawing through it. The flip tests place the
// clock at a chosen point of a frame, call show_page and check the retrace at which it returns.
// One test joins drawing and flipping, to pin down how a page offset maps to a place on screen.
class Screen : public ::testing::Test {
protected:
    Screen() { display::reset_screen_state(); }
    machine::Pc& pc() { return *bound.pc; }
    testing_support::BoundPc bound;
};

TEST_F(Screen, InitSetsMode0DhThenWritesThePaletteFromIndexZero) {
    display::init_screen();
    EXPECT_EQ(pc().vga().mode(), 0x0D);
    const auto writes = bound.bus.port_writes();
    // One index write and three components for each of 48 entries: 1 + 48 * 3 = 145. The DAC moves
    // to the next entry by itself after every third component, so the index is sent just once.
    ASSERT_EQ(writes.size(), 145u);
    EXPECT_EQ(writes[0].address, 0x3C8);
    EXPECT_EQ(writes[0].value, 0u);
    for (std::size_t i = 1; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].address, 0x3C9) << i;
        EXPECT_EQ(writes[i].width, 8) << i;
    }
    EXPECT_TRUE(bound.bus.port_reads().empty());
    EXPECT_TRUE(bound.bus.video_reads().empty());
}

TEST_F(Screen, PaletteHoldsBackgroundShadesAndTextColour) {
    display::set_palette();
    const auto& vga = pc().vga();
    EXPECT_EQ(vga.dac(0), (Rgb6{63, 45, 63}));
    // Entries 1 to 15 darken by 2 a step in red and blue, 63 - 2 * (n - 1): entry 7 gives 51 and
    // entry 15 gives 35.
    EXPECT_EQ(vga.dac(1), (Rgb6{63, 0, 63}));
    EXPECT_EQ(vga.dac(2), (Rgb6{61, 0, 61}));
    EXPECT_EQ(vga.dac(7), (Rgb6{51, 0, 51}));
    EXPECT_EQ(vga.dac(15), (Rgb6{35, 0, 35}));
    EXPECT_EQ(vga.dac(16), (Rgb6{40, 0, 30}));
    EXPECT_EQ(vga.dac(47), (Rgb6{40, 0, 30}));
    // Entry 48 on is the BIOS's, untouched.
    EXPECT_NE(vga.dac(48), (Rgb6{40, 0, 30}));
}

TEST_F(Screen, RowTableHoldsFortyBytesARow) {
    display::build_row_table();
    // Index 256 would show an index cut to eight bits, which would land on entry 0 instead of
    // 10240.
    const std::pair<std::size_t, std::uint16_t> entries[] = {
        {0, 0}, {1, 40}, {199, 7960}, {200, 8000}, {255, 10200}, {256, 10240}, {799, 31960}};
    for (auto [i, v] : entries) EXPECT_EQ(display::row_table[i], v) << i;
}

TEST_F(Screen, ShowPageWritesTheStartOneRowIntoThePage) {
    struct Case {
        std::uint16_t base;
        std::uint32_t high_word, low_word;
    };
    // The start is base + 40, sent high byte first through registers 0Ch and 0Dh. For base 8000 it
    // is 8040, or 0x1F68, hence 0x1F0C and then 0x680D.
    for (const Case c : {Case{0, 0x000C, 0x280D}, Case{8000, 0x1F0C, 0x680D}}) {
        bound.bus.clear();
        display::show_page(c.base);
        const auto writes = bound.bus.port_writes();
        ASSERT_EQ(writes.size(), 2u);
        // The cycle is copied from the write itself, so the comparison covers everything but the
        // time.
        EXPECT_EQ(writes[0],
                  (Access{writes[0].cycle, Access::Kind::port_out, 16, 0x3D4, c.high_word}));
        EXPECT_EQ(writes[1],
                  (Access{writes[1].cycle, Access::Kind::port_out, 16, 0x3D4, c.low_word}));
        // Returning at a retrace start means the new start is the one on screen.
        EXPECT_EQ(pc().vga().displayed_start(), c.base + 40);
    }
}

// Where show_page returns, called at `from`: its last poll is the first to see the retrace.
void expect_return_at_next_retrace_after(machine::Pc& pc, testing_support::RecordingBus& bus,
                                         machine::Cycles from, std::uint64_t expected_frame) {
    pc.idle_until(from);
    bus.clear();
    display::show_page(0);
    const machine::Cycles start = machine::retrace_start(expected_frame);
    EXPECT_GE(pc.now(), start);
    // The upper limit allows less than one port access after the retrace begins, so a poll loop
    // that noticed it any later would fail.
    EXPECT_LT(pc.now(), start + machine::kPortAccessCycles);
    const auto polls = bus.port_reads();
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(polls.back().value & 0x08, 0x08u);
    for (std::size_t i = 0; i + 1 < polls.size(); ++i) EXPECT_EQ(polls[i].address, 0x3DA);
}

TEST_F(Screen, ShowPageCalledDuringARetraceWaitsForTheNextOne) {
    // Starting inside retrace 5 and expecting frame 6 shows that seeing the retrace bit set is not
    // enough: the wait must first see it drop.
    const machine::Cycles in_retrace = machine::retrace_start(5) + 100;
    ASSERT_TRUE(machine::Vga::in_retrace(in_retrace));
    expect_return_at_next_retrace_after(pc(), bound.bus, in_retrace, 6);
    // The polls saw the old retrace, then its end, then the new one.
    const auto polls = bound.bus.port_reads();
    EXPECT_EQ(polls.front().value & 0x08, 0x08u);
    EXPECT_TRUE(std::any_of(polls.begin(), polls.end(),
                            [](const Access& a) { return (a.value & 0x08) == 0; }));
}

TEST_F(Screen, ShowPageBetweenRetracesWaitsForTheComingOne) {
    const machine::Cycles mid_frame = (machine::retrace_start(5) + machine::retrace_start(6)) / 2;
    ASSERT_FALSE(machine::Vga::in_retrace(mid_frame));
    expect_return_at_next_retrace_after(pc(), bound.bus, mid_frame, 6);
}

TEST_F(Screen, DrawOriginPutsAPointSixtyFourPixelsRightOnTheLineAbove) {
    platform::bios_set_video_mode(0x0D);
    display::build_row_table();
    display::draw_page = 8;
    platform::out16(0x3C4, 0x0102);  // plane 0
    display::span_short(display::row_table[1], 0, 1);
    // Byte 48 is origin 8 plus one row of 40, and column 0 is its top bit. The display starts at
    // byte 40, so this is the ninth byte of the first line shown, and its first pixel is number 8
    // * 8 = 64.
    EXPECT_EQ(pc().vga().plane(0)[48], 0x80);
    display::show_page(0);
    auto frame = std::make_unique<machine::Frame>();
    pc().vga().snapshot(*frame);
    EXPECT_EQ(frame->pixels[64], 1);
    EXPECT_EQ(std::count(frame->pixels.begin(), frame->pixels.end(), 1), 1);
}

TEST(ScreenState, ResetRestoresTheLoadTimeValues) {
    // Both values are made nonzero first, so that the reset has something to undo. Entry 1 is
    // checked because entry 0 is 0 in a built table too.
    display::build_row_table();
    display::draw_page = 8008;
    display::reset_screen_state();
    EXPECT_EQ(display::draw_page, 0);
    EXPECT_EQ(display::row_table[1], 0);
}

}  // namespace
