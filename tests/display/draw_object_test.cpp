// The object drawing pass: the clear of the window, the plane groups, and whole pages of
// the turning cube read back from the planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "display/display.h"
#include "object3d/object3d.h"
#include "picture.h"
#include "platform/platform.h"
#include "support/recording_bus.h"

namespace {

using machine::Access;

// Checks the pass that draws the cube into planes 0 to 2, both by the bus accesses it makes and by
// the bytes it leaves behind. The fixture resets the display and object state, sets the mode and
// builds the row table, then clears the recorded bus so that access counts belong to the test
// alone. A test picks a pose with step_angles, and draw_page_at takes it through transform,
// projection and drawing, in that order. Census then turns the plane bits back into colour values,
// which are compared with fixed counts and positions.
class DrawObject : public ::testing::Test {
protected:
    DrawObject() {
        display::reset_screen_state();
        object3d::reset_state();
        display::init_screen();
        display::build_row_table();
        bound.bus.clear();
    }
    const machine::Vga& vga() const { return bound.pc->vga(); }

    // Fills every byte of all four planes with 0xFF.
    static void fill_all_planes() {
        platform::out16(0x3C4, 0x0F02);
        // The counter is 32 bits wide because a 16-bit one would wrap to 0 before reaching 0x10000
        // and never end the loop.
        for (std::uint32_t o = 0; o < 0x10000; o += 4)
            platform::video_write32(static_cast<std::uint16_t>(o), ~0u);
    }
    // Transforms, projects and draws the page the motion has come to, into `origin`.
    static void draw_page_at(std::uint16_t origin) {
        display::draw_page = origin;
        object3d::transform_object();
        object3d::project_points();
        display::draw_object();
    }

    // As a member it is constructed before the fixture's constructor body runs, so the setup calls
    // there already reach this PC.
    testing_support::BoundPc bound;
};

struct ClearCase {
    std::uint16_t origin;
    std::size_t zeroed;
};

TEST_F(DrawObject, ClearZeroesTheWindowAndTheFixedStripInPlanes0To2) {
    // The window is 200 rows of 28 bytes, 5600 in all, and the strip adds 160, less what they
    // share. At origin 8 the last two rows reach into the strip by 3 and 28 bytes, giving 5760 -
    // 31 = 5729. At 8008 the first three rows share 28, 28 and 25 bytes with it, giving 5760 - 81
    // = 5679.
    for (const ClearCase c : {ClearCase{8, 5729}, ClearCase{8008, 5679}}) {
        fill_all_planes();
        bound.bus.clear();
        display::clear_object_window(c.origin);

        std::set<std::uint16_t> expected;
        for (int r = 0; r < 200; ++r)
            for (int i = 7; i < 35; ++i)
                expected.insert(static_cast<std::uint16_t>(c.origin + 40 * r + i));
        // The strip stays at 7960 to 8119 whichever origin is cleared, so it straddles the end of
        // one page and the start of the next.
        for (int i = 0; i < 160; ++i) expected.insert(static_cast<std::uint16_t>(7960 + i));
        EXPECT_EQ(expected.size(), c.zeroed);
        for (unsigned k = 0; k < 3; ++k) {
            std::set<std::uint16_t> zeroed;
            for (std::uint32_t o = 0; o < 0x10000; ++o)
                if (vga().plane(k)[o] == 0) zeroed.insert(static_cast<std::uint16_t>(o));
            EXPECT_EQ(zeroed, expected) << "plane " << k;
        }
        EXPECT_TRUE(std::all_of(vga().plane(3).begin(), vga().plane(3).end(),
                                [](std::uint8_t b) { return b == 0xFF; }));

        // Map Mask 7 once, then double words only, none read.
        const auto ports = bound.bus.port_writes();
        ASSERT_EQ(ports.size(), 1u);
        EXPECT_EQ(ports[0].value, 0x0702u);
        EXPECT_TRUE(bound.bus.video_reads().empty());
        const auto stores = bound.bus.video_writes();
        // Seven double words for each of 200 rows make 1400, and the strip takes 40 more. Bytes in
        // both areas are stored twice, so this count does not shrink with the overlap.
        EXPECT_EQ(stores.size(), 1440u);
        EXPECT_TRUE(std::all_of(stores.begin(), stores.end(),
                                [](const Access& a) { return a.width == 32; }));
    }
}

TEST_F(DrawObject, SelectsEachPlaneGroupOnceInOrder) {
    draw_page_at(8);
    std::vector<std::pair<std::uint16_t, std::uint32_t>> writes;
    for (const Access& a : bound.bus.port_writes()) writes.push_back({a.address, a.value});
    // The low byte of each word is the register index and the high byte its value. Mask 7 opens
    // planes 0 to 2 for the clear; then each plane k gets write mask 1 << k and read select k, so
    // that read-modify-write fills read the same plane they write.
    const std::vector<std::pair<std::uint16_t, std::uint32_t>> expected{
        {0x3C4, 0x0702}, {0x3C4, 0x0102}, {0x3CE, 0x0004}, {0x3C4, 0x0202},
        {0x3CE, 0x0104}, {0x3C4, 0x0402}, {0x3CE, 0x0204}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(vga().map_mask(), 0x04);
    EXPECT_EQ(vga().read_map_select(), 2);
}

struct PageCase {
    int page;
    std::map<unsigned, std::size_t> histogram;
    friend void PrintTo(const PageCase& c, std::ostream* os) { *os << "page " << c.page; }
};

class Pages : public DrawObject, public ::testing::WithParamInterface<PageCase> {};

// The pixels of each colour value on the page drawn at `origin`, by the drawing code's
// coordinates; also where they lie.
struct Census {
    std::map<unsigned, std::size_t> histogram;
    // The bounds start inside out, so the first pixel found sets all four; a blank page leaves
    // left greater than right.
    int left = 1000, right = -1, top = 1000, bottom = -1;
};
Census census(const machine::Vga& vga, std::uint16_t origin) {
    Census c;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 256; ++x)
            if (const unsigned v = picture::value_at(vga, origin, x, y); v != 0) {
                ++c.histogram[v];
                c.left = std::min(c.left, x), c.right = std::max(c.right, x);
                c.top = std::min(c.top, y), c.bottom = std::max(c.bottom, y);
            }
    return c;
}

TEST_P(Pages, ShowTheirColoursInTheirCounts) {
    // The pose depends on the number of steps since the fixture's reset, so page 90 means 90 steps
    // from rest with no drawing in between.
    for (int i = 0; i < GetParam().page; ++i) object3d::step_angles();
    draw_page_at(8);
    EXPECT_EQ(census(vga(), 8).histogram, GetParam().histogram);
}

// The maps are compared whole, so a colour that is not listed fails the test just as a wrong count
// does. Background pixels, value 0, are never counted.
INSTANTIATE_TEST_SUITE_P(
    Display, Pages,
    ::testing::Values(PageCase{0, {{2, 5424}, {3, 2620}, {6, 2787}, {7, 89}}},
                      PageCase{1, {{1, 8}, {2, 5327}, {3, 2754}, {6, 2850}, {7, 94}}},
                      PageCase{90, {{1, 5734}, {2, 1}, {3, 3105}, {5, 3058}, {7, 92}}}),
    [](const auto& page) { return "page" + std::to_string(page.param.page); });

TEST_F(DrawObject, FirstPageLiesWhereTheCubeAtRestProjects) {
    draw_page_at(8);
    const Census c = census(vga(), 8);
    // These bounds enclose 105 columns by 104 rows, or 10920 pixels, which is also the sum of the
    // page 0 counts above: the cube at rest fills its rectangle without a hole.
    EXPECT_EQ(c.left, 108);
    EXPECT_EQ(c.right, 212);
    EXPECT_EQ(c.top, 49);
    EXPECT_EQ(c.bottom, 152);
    // The middle, where the near and far faces across y overlap, is value 2; the bands
    // above and below it 3, those beside it 6.
    EXPECT_EQ(picture::value_at(vga(), 8, 160, 100), 2u);
    EXPECT_EQ(picture::value_at(vga(), 8, 160, 52), 3u);
    EXPECT_EQ(picture::value_at(vga(), 8, 160, 148), 3u);
    EXPECT_EQ(picture::value_at(vga(), 8, 111, 100), 6u);
    EXPECT_EQ(picture::value_at(vga(), 8, 209, 100), 6u);
}

TEST_F(DrawObject, BothPagesGiveTheSamePicture) {
    draw_page_at(8);
    // This draw's clear also zeroes the strip from 7960, inside the first page's last row. The
    // cube ends at row 152, so the first picture survives for the comparison.
    draw_page_at(8008);
    for (unsigned k = 0; k < 3; ++k)
        for (std::uint16_t o = 0; o < 8000; ++o)
            ASSERT_EQ(vga().plane(k)[o], vga().plane(k)[static_cast<std::uint16_t>(o + 8000)])
                << k << " " << o;
}

TEST_F(DrawObject, OverOneCycleEveryColourShowsAndEachPageIsErasedByTheNextClear) {
    // With the observer detached, the accesses of 360 pages are not recorded; the checks below use
    // only the planes and the angle.
    bound.pc->set_observer(nullptr);
    // Text in plane 3 must come through every pass untouched.
    platform::out16(0x3C4, 0x0802);
    for (std::uint32_t o = 0; o < 0x10000; o += 4)
        platform::video_write32(static_cast<std::uint16_t>(o), 0x5AA55AA5);
    std::set<unsigned> seen;
    for (int page = 0; page < 360; ++page) {
        const std::uint16_t origin = page % 2 ? 8008 : 8;
        draw_page_at(origin);
        object3d::step_angles();
        for (const auto& [v, n] : census(vga(), origin).histogram) seen.insert(v);
        display::clear_object_window(origin);
        // Whole planes are checked, not just the window, so a pixel drawn outside the area that
        // the clear covers would be caught here.
        for (unsigned k = 0; k < 3; ++k)
            ASSERT_TRUE(std::all_of(vga().plane(k).begin(), vga().plane(k).end(),
                                    [](std::uint8_t b) { return b == 0; }))
                << "page " << page << " left pixels in plane " << k;
    }
    EXPECT_EQ(seen, (std::set<unsigned>{1, 2, 3, 4, 5, 6, 7}));
    // The double word 0x5AA55AA5 is stored low byte first, which puts 0xA5 at even offsets and
    // 0x5A at odd ones.
    for (std::uint32_t o = 0; o < 0x10000; ++o)
        ASSERT_EQ(vga().plane(3)[o], o % 2 ? 0x5A : 0xA5) << o;
    EXPECT_EQ(object3d::angle_a, 0);
}

}  // namespace
