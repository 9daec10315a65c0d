// The triangle filler: the span fill's accesses, the edge walk, and whole triangles.
#include "display/triangle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "display/display.h"
#include "picture.h"
#include "platform/platform.h"
#include "support/recording_bus.h"

namespace {

using picture::kRead;
using picture::kWrite;
using picture::Pixel;
using picture::Touch;

constexpr std::uint16_t kOrigin = 8;

// Mode 0Dh with plane `plane` selected for reading and writing, and the bus cleared.
class Filler : public ::testing::Test {
protected:
    Filler() {
        display::reset_screen_state();
        platform::bios_set_video_mode(0x0D);
        display::build_row_table();
        display::draw_page = kOrigin;
        select_plane(0);
        bound.bus.clear();
    }
    static void select_plane(std::uint8_t k) {
        platform::out16(0x3C4, static_cast<std::uint16_t>((1u << k) << 8 | 0x02));
        platform::out16(0x3CE, static_cast<std::uint16_t>(k << 8 | 0x04));
    }
    std::vector<Touch> video() const { return picture::touches(bound.bus.accesses); }
    const machine::Vga& vga() const { return bound.pc->vga(); }
    std::vector<Pixel> pixels() const { return picture::pixels_of(vga(), 0, kOrigin); }

    testing_support::BoundPc bound;
};

constexpr std::uint16_t kRow = 5;
constexpr std::uint16_t a0 = kOrigin + 40 * kRow;
constexpr std::uint16_t at(int i) { return static_cast<std::uint16_t>(a0 + i); }

// A walker from (x, y) to (end_x, end_y), the rest to be set up.
struct Edge {
    std::uint16_t x, y, end_x, end_y;
    operator display::EdgeWalker() const { return {x, y, end_x, end_y, 0, 0, 0, 0, 0}; }
};

struct SpanCase {
    std::uint16_t xa, xb;
    std::vector<Touch> accesses;  // on an empty plane, so a write shows the mask
};

TEST_F(Filler, SpanPiecesUseTheOriginalsAccessWidths) {
    const SpanCase cases[] = {
        // Partial bytes by read-modify-write, the whole byte between stored blind.
        {3,
         20,
         {{kRead, 8, at(0), 0},
          {kWrite, 8, at(0), 0x1F},
          {kWrite, 8, at(1), 0xFF},
          {kRead, 8, at(2), 0},
          {kWrite, 8, at(2), 0xF8}}},
        // Under 8 pixels: one word, the left byte's mask in its low (first) byte.
        {6, 10, {{kRead, 16, at(0), 0}, {kWrite, 16, at(0), 0xE003}}},
        {5, 6, {{kRead, 16, at(0), 0}, {kWrite, 16, at(0), 0x0006}}},
        // One full byte is still a left piece; nothing is left for the right one.
        {8, 15, {{kRead, 8, at(1), 0}, {kWrite, 8, at(1), 0xFF}}},
        // Nine pixels: a left piece and a one-pixel word that also covers the next byte.
        {16,
         24,
         {{kRead, 8, at(2), 0},
          {kWrite, 8, at(2), 0xFF},
          {kRead, 16, at(3), 0},
          {kWrite, 16, at(3), 0x0080}}},
        // An even count of whole bytes goes as words only.
        {4,
         27,
         {{kRead, 8, at(0), 0},
          {kWrite, 8, at(0), 0x0F},
          {kWrite, 16, at(1), 0xFFFF},
          {kRead, 8, at(3), 0},
          {kWrite, 8, at(3), 0xF0}}},
        {5, 5, {}},
    };
    for (const SpanCase& c : cases) {
        for (const bool swapped : {false, true}) {
            platform::bios_set_video_mode(0x0D);
            select_plane(0);
            bound.bus.clear();
            display::fill_span(kRow, swapped ? c.xb : c.xa, swapped ? c.xa : c.xb);
            EXPECT_EQ(video(), c.accesses) << c.xa << ".." << c.xb << (swapped ? " swapped" : "");
        }
    }
}

TEST_F(Filler, FullRowSkipsTheEmptyRightPieceAtColumn320) {
    display::fill_span(kRow, 0, 319);
    std::vector<Touch> expected{
        {kRead, 8, at(0), 0}, {kWrite, 8, at(0), 0xFF}, {kWrite, 8, at(1), 0xFF}};
    for (int i = 2; i < 40; i += 2) expected.push_back({kWrite, 16, at(i), 0xFFFF});
    EXPECT_EQ(video(), expected);
}

TEST_F(Filler, SpanSetsExactlyItsColumns) {
    for (std::uint16_t xl = 0; xl < 40; ++xl)
        for (std::uint16_t xr = static_cast<std::uint16_t>(xl + 1); xr < 60; ++xr) {
            platform::bios_set_video_mode(0x0D);
            select_plane(0);
            display::fill_span(kRow, xl, xr);
            std::vector<Pixel> expected;
            for (int x = xl; x <= xr; ++x) expected.push_back({x, kRow});
            ASSERT_EQ(pixels(), expected) << xl << ".." << xr;
        }
}

TEST_F(Filler, SpanOrsIntoTheSelectedPlaneAlone) {
    // Every plane holds 0x42 in the first bytes of the row.
    platform::out16(0x3C4, 0x0F02);
    for (int i = 0; i < 4; ++i) platform::video_write8(at(i), 0x42);
    select_plane(2);
    display::fill_span(kRow, 3, 20);
    EXPECT_EQ(vga().plane(2)[at(0)], 0x42 | 0x1F);
    EXPECT_EQ(vga().plane(2)[at(1)], 0xFF);
    EXPECT_EQ(vga().plane(2)[at(2)], 0x42 | 0xF8);
    EXPECT_EQ(vga().plane(2)[at(3)], 0x42);
    for (unsigned k : {0u, 1u, 3u})
        for (int i = 0; i < 4; ++i) EXPECT_EQ(vga().plane(k)[at(i)], 0x42) << k << " " << i;
}

TEST_F(Filler, PiecesPastRow398OrColumn319DrawNothing) {
    display::fill_span(399, 10, 30);  // offset 15960
    display::fill_span(kRow, 320, 330);
    display::fill_span(900, 10, 30);  // beyond the row table
    EXPECT_TRUE(video().empty());
    display::fill_span(398, 10, 30);  // offset 15920, the last drawn
    EXPECT_FALSE(video().empty());
}

TEST(EdgeWalker, SetupClassifiesByDirectionAndMajorAxis) {
    struct Case {
        Edge from;
        std::uint16_t x, y, dir_class, dx_abs, dy_abs;
        std::int16_t error;
        std::uint16_t remaining;
    };
    const Case cases[] = {
        {{5, 0, 5, 9}, 5, 0, display::right_steep, 0, 9, 9, 9},  // vertical
        {{0, 0, 2, 9}, 0, 0, display::right_steep, 2, 9, 7, 9},
        {{0, 0, 9, 2}, 0, 0, display::right_shallow, 9, 2, 7, 9},
        {{9, 0, 0, 2}, 9, 0, display::left_shallow, 9, 2, 7, 9},
        {{9, 0, 7, 9}, 9, 0, display::left_steep, 2, 9, 7, 9},
        {{0, 0, 4, 4}, 0, 0, display::right_shallow, 4, 4, 0, 4},  // 45 degrees is shallow
        {{3, 9, 0, 0}, 0, 0, display::right_steep, 3, 9, 6, 9},    // upper end put first
        {{0, 4, 6, 4}, 6, 4, display::left_shallow, 6, 0, 6, 6},   // one row: turned round too
        {{7, 7, 7, 7}, 7, 7, display::right_shallow, 0, 0, 0, 0},  // a point
    };
    for (const Case& c : cases) {
        display::EdgeWalker w = c.from;
        display::edge_setup(w);
        const std::string at = std::to_string(c.from.x) + "," + std::to_string(c.from.y) + " to " +
                               std::to_string(c.from.end_x) + "," + std::to_string(c.from.end_y);
        EXPECT_EQ(w.x, c.x) << at;
        EXPECT_EQ(w.y, c.y) << at;
        EXPECT_EQ(w.dir_class, c.dir_class) << at;
        EXPECT_EQ(w.dx_abs, c.dx_abs) << at;
        EXPECT_EQ(w.dy_abs, c.dy_abs) << at;
        EXPECT_EQ(w.error, c.error) << at;
        EXPECT_EQ(w.remaining, c.remaining) << at;
    }
}

// The positions a walker visits until its count runs out.
std::vector<Pixel> walk(Edge edge) {
    display::EdgeWalker w = edge;
    display::edge_setup(w);
    std::vector<Pixel> visited;
    while (w.remaining != 0) {
        display::edge_step(w);
        visited.push_back({w.x, w.y});
    }
    return visited;
}

TEST(EdgeWalker, StepsOnePixelAtATimeAndEndsOnTheEndPoint) {
    EXPECT_EQ(walk({0, 0, 2, 2}), (std::vector<Pixel>{{0, 1}, {1, 1}, {1, 2}, {2, 2}}));
    EXPECT_EQ(walk({3, 0, 0, 1}), (std::vector<Pixel>{{2, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(walk({0, 0, 1, 3}), (std::vector<Pixel>{{0, 1}, {0, 2}, {1, 2}, {1, 3}}));
    EXPECT_EQ(walk({2, 0, 2, 2}), (std::vector<Pixel>{{2, 1}, {2, 2}}));
    for (const Edge w : {Edge{10, 3, 37, 19}, Edge{40, 3, 31, 60}}) {
        const auto visited = walk(w);
        ASSERT_FALSE(visited.empty());
        EXPECT_EQ(visited.back(), (Pixel{w.end_x, w.end_y}));
    }
}

TEST(EdgeWalker, PastItsEndCarriesOnAlongTheSameLine) {
    display::EdgeWalker w = Edge{0, 0, 2, 2};
    display::edge_setup(w);
    for (int i = 0; i < 6; ++i) display::edge_step(w);
    EXPECT_EQ((Pixel{w.x, w.y}), (Pixel{3, 3}));
}

struct Row {
    int y, from, to;
};
struct TriangleCase {
    std::string name;
    std::vector<std::array<std::uint16_t, 6>> triangles;
    std::size_t count;
    std::vector<Row> rows;        // rows whose set columns are exactly from..to
    std::vector<int> clear_rows;  // rows with nothing set
    friend void PrintTo(const TriangleCase& c, std::ostream* os) { *os << c.name; }
};

class Triangles : public Filler, public ::testing::WithParamInterface<TriangleCase> {};

TEST_P(Triangles, SetTheirPixels) {
    const TriangleCase& c = GetParam();
    for (const auto& t : c.triangles) display::fill_triangle(t[0], t[1], t[2], t[3], t[4], t[5]);
    EXPECT_TRUE(bound.bus.port_writes().empty()) << "the filler never selects a plane itself";
    const auto set = pixels();
    EXPECT_EQ(set.size(), c.count);
    for (const Row& r : c.rows) {
        std::vector<int> columns;
        for (const Pixel& p : set)
            if (p.y == r.y) columns.push_back(p.x);
        std::vector<int> expected;
        for (int x = r.from; x <= r.to; ++x) expected.push_back(x);
        EXPECT_EQ(columns, expected) << "row " << r.y;
    }
    for (int y : c.clear_rows)
        EXPECT_FALSE(std::any_of(set.begin(), set.end(), [y](const Pixel& p) { return p.y == y; }))
            << "row " << y;
}

std::vector<std::array<std::uint16_t, 6>> every_order(std::array<std::uint16_t, 6> t) {
    std::array<int, 3> order{0, 1, 2};
    std::vector<std::array<std::uint16_t, 6>> out;
    do {
        std::array<std::uint16_t, 6> p{};
        for (std::size_t i = 0; i < 3; ++i) {
            p[2 * i] = t[static_cast<std::size_t>(2 * order[i])];
            p[2 * i + 1] = t[static_cast<std::size_t>(2 * order[i] + 1)];
        }
        out.push_back(p);
    } while (std::next_permutation(order.begin(), order.end()));
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Display, Triangles,
    ::testing::Values(
        // The corner pixel (30, 20) stays clear: the walkers are on different rows there.
        TriangleCase{
            "Ordinary",
            {{10, 10, 30, 20, 15, 30}},
            203,
            {{11, 10, 11}, {12, 10, 13}, {13, 10, 16}, {20, 12, 29}, {21, 12, 29}, {29, 14, 17}},
            {10, 30}},
        TriangleCase{
            "FlatTop", {{10, 10, 30, 10, 20, 20}}, 120, {{11, 10, 30}, {20, 19, 21}}, {10}},
        TriangleCase{"FlatTopOtherOrder",
                     {{30, 10, 10, 10, 20, 20}},
                     120,
                     {{11, 10, 30}, {20, 19, 21}},
                     {10}},
        TriangleCase{
            "FlatBottom", {{20, 10, 10, 20, 30, 20}}, 108, {{11, 18, 21}, {19, 10, 29}}, {10, 20}},
        // Corner 2 moves up to row 10 and shares it with corner 1.
        TriangleCase{"TwoOnTheTopRow",
                     {{10, 10, 30, 11, 20, 11}},
                     23,
                     {{10, 10, 30}, {11, 19, 20}},
                     {9, 12}},
        TriangleCase{"TwoOnTheTopRowReordered",
                     {{20, 11, 30, 11, 10, 10}},
                     20,
                     {{11, 14, 30}, {12, 19, 21}},
                     {10}},
        TriangleCase{"TwoOnTheTopRowNothing", {{30, 11, 20, 11, 10, 10}}, 0, {}, {}},
        TriangleCase{"OneRowOnALine", {{10, 10, 30, 10, 20, 10}}, 0, {}, {}},
        TriangleCase{
            "OneRowSpread", {{10, 10, 20, 10, 30, 10}}, 29, {{9, 16, 24}, {10, 11, 30}}, {8, 11}},
        TriangleCase{"OnePoint", {{10, 10, 10, 10, 10, 10}}, 0, {}, {}},
        TriangleCase{"ALine", every_order({10, 10, 20, 20, 30, 30}), 0, {}, {}},
        // Two halves of a square: their shared diagonal leaves no gap here, and the
        // bottom row is reached only at its left end.
        TriangleCase{"Square",
                     {{10, 10, 30, 10, 10, 30}, {30, 10, 30, 30, 10, 30}},
                     19 * 21 + 2,
                     {{11, 10, 30}, {20, 10, 30}, {29, 10, 30}, {30, 10, 11}},
                     {10, 31}}),
    [](const auto& triangle) { return triangle.param.name; });

}  // namespace
