// The message typer: where each character lands in both pages, what it writes, and the
// descrambling of the stored message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/glyphs.h"
#include "data/message.h"
#include "display/display.h"
#include "support/recording_bus.h"

namespace {

using machine::Access;

constexpr std::uint16_t kPage1 = 8000;

std::uint8_t stored(std::uint8_t plain) {
    return static_cast<std::uint8_t>(data::kMessageKey - plain);
}

// A typer freshly loaded with a plain message (as descramble_message leaves it) and a PC
// that records what it is sent.
class Typer : public ::testing::Test {
protected:
    Typer() { display::reset_typer_state(); }

    void load_plain(std::string_view text) {
        data::message_text.fill(0);
        for (std::size_t i = 0; i < text.size(); ++i)
            data::message_text[i] = static_cast<std::uint8_t>(text[i]);
        data::message_text[text.size()] = data::kEndMarker;
    }
    // Types `count` characters and keeps only what the last call sent.
    void type(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            pc.bus.clear();
            display::type_next_char();
        }
    }
    const machine::Vga& vga() { return pc.pc->vga(); }

    testing_support::BoundPc pc;
};

// The accesses that one glyph makes when its cell's top row is at `o` in each page.
std::vector<Access> glyph_writes(const data::Glyph& glyph, std::uint16_t o) {
    std::vector<Access> out;
    out.push_back({0, Access::Kind::port_out, 16, 0x3C4, 0x0802});
    for (std::uint16_t r = 0; r < 8; ++r) {
        const auto at = static_cast<std::uint16_t>(o + 40 * r);
        out.push_back(
            {0, Access::Kind::video_write, 8, static_cast<std::uint16_t>(at + kPage1), glyph[r]});
        out.push_back({0, Access::Kind::video_write, 8, at, glyph[r]});
    }
    return out;
}

std::vector<Access> without_time(std::vector<Access> accesses) {
    for (auto& a : accesses) a.cycle = 0;
    return accesses;
}

TEST_F(Typer, PlacesEachCharacterByItsLineAndColumn) {
    struct Case {
        std::size_t k;  // characters before it
        std::uint16_t top;
    };
    // 1st, 40th and 41st characters, and the first of line 19, whose bottom row is page
    // row 200: the 40 bytes shown on the last display line.
    for (const Case c : {Case{0, 120}, Case{39, 159}, Case{40, 520}, Case{760, 120 + 400 * 19}}) {
        SCOPED_TRACE(c.k);
        display::reset_typer_state();
        std::string text(c.k, ' ');
        text += 'a';
        load_plain(text);
        type(c.k + 1);
        EXPECT_EQ(without_time(pc.bus.accesses), glyph_writes(data::glyph_table[0], c.top));
    }
    // Page row 200 of each page: for page 0 that is the first row of page 1.
    EXPECT_EQ(vga().plane(3)[200 * 40], data::glyph_table[0][7]);
    EXPECT_EQ(vga().plane(3)[kPage1 + 200 * 40], data::glyph_table[0][7]);
}

TEST_F(Typer, WritesPlaneThreeOnlyAndLeavesTheMapMaskSo) {
    load_plain("z");
    type(1);
    EXPECT_EQ(vga().map_mask(), 0x08);
    for (std::uint16_t r = 0; r < 8; ++r) {
        for (const std::uint16_t page : {std::uint16_t{0}, kPage1}) {
            const std::size_t at = page + 120 + 40 * r;
            EXPECT_EQ(vga().plane(3)[at], data::glyph_table[25][r]);
            for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(vga().plane(k)[at], 0) << "plane " << k;
        }
    }
}

TEST_F(Typer, BytesWithoutAGlyphTakeTheirCellAndDrawNothing) {
    // A space, capitals, the digits the font lacks, and bytes far outside the text.
    for (const std::uint8_t b : {' ', 'A', 'Z', '0', '7', '8', ',', '\0', '\n', '\x7F', '\xFF'}) {
        SCOPED_TRACE(static_cast<int>(b));
        display::reset_typer_state();
        const char text[] = {static_cast<char>(b), 'a'};
        load_plain(std::string_view(text, 2));
        type(1);
        EXPECT_TRUE(pc.bus.accesses.empty());
        EXPECT_EQ(display::msg_index, 1);
        type(1);
        EXPECT_EQ(without_time(pc.bus.accesses), glyph_writes(data::glyph_table[0], 121));
    }
}

TEST_F(Typer, FiveShowsTheGlyphOfS) {
    load_plain("5s");
    type(1);
    const auto five = without_time(pc.bus.accesses);
    EXPECT_EQ(five,
              glyph_writes(data::glyph_table[static_cast<std::size_t>(data::glyph_for('s'))], 120));
    EXPECT_EQ(data::glyph_for('5'), 18);
}

TEST_F(Typer, StopsForGoodAtTheEndMarker) {
    load_plain("ab");
    type(2);
    for (int i = 0; i < 50; ++i) {
        type(1);
        EXPECT_TRUE(pc.bus.accesses.empty());
    }
    EXPECT_EQ(display::msg_index, 2);
    EXPECT_EQ(display::cell_offset, 1);
    EXPECT_EQ(display::line_char, 1);
}

TEST_F(Typer, AMessageOfOnlyTheEndMarkerDrawsNothing) {
    load_plain("");
    type(3);
    EXPECT_TRUE(pc.bus.accesses.empty());
    EXPECT_EQ(display::msg_index, 0);
    EXPECT_EQ(display::cell_offset, 0xFFFF);
    EXPECT_EQ(display::line_char, 0xFFFF);
}

TEST_F(Typer, EveryGlyphLeavesItsRightmostColumnBlank) {
    for (const auto& glyph : data::glyph_table)
        for (const std::uint8_t row : glyph) EXPECT_EQ(row & 1, 0);
}

// message_text after descramble_message, as far as `stored_form` reached.
std::vector<std::uint8_t> descrambled(std::vector<std::uint8_t> stored_form) {
    data::message_text.fill(0);
    std::copy(stored_form.begin(), stored_form.end(), data::message_text.begin());
    display::descramble_message();
    return {data::message_text.begin(), data::message_text.begin() + stored_form.size()};
}

TEST(Descramble, ConvertsTheFirstByteEvenWhenItIsTheTerminator) {
    EXPECT_EQ(descrambled({0x5E, stored('b'), stored(data::kEndMarker), data::kTerminator}),
              (std::vector<std::uint8_t>{stored(0x5E), 'b', data::kEndMarker, data::kTerminator}));
}

TEST(Descramble, StopsBeforeTheFirstLaterTerminator) {
    EXPECT_EQ(
        descrambled({stored('a'), stored('b'), data::kTerminator, stored('c'), data::kTerminator}),
        (std::vector<std::uint8_t>{'a', 'b', data::kTerminator, stored('c'), data::kTerminator}));
}

TEST_F(Typer, AMessageWithoutTerminatorOrEndMarkerStaysInsideItsArray) {
    // Such a message breaks the rules; the array's end stops both routines.
    data::message_text.fill(stored('a'));
    display::descramble_message();
    EXPECT_EQ(data::message_text.back(), 'a');
    type(data::message_text.size() + 5);
    EXPECT_EQ(display::msg_index, data::message_text.size());
    EXPECT_TRUE(pc.bus.accesses.empty()) << "nothing typed once past the end";
}

TEST_F(Typer, TypesTheProgramsMessageIntoBothPagesAndThenStops) {
    data::load_message_text();
    display::descramble_message();
    type(760);
    EXPECT_EQ(display::msg_index, 760);
    type(1);
    EXPECT_TRUE(pc.bus.accesses.empty());

    const auto& plane3 = vga().plane(3);
    EXPECT_TRUE(std::equal(plane3.begin(), plane3.begin() + kPage1, plane3.begin() + kPage1));
    // Line 0 holds the top rows of the first 40 characters, and nothing lies above it.
    for (std::size_t m = 0; m < 40; ++m) {
        const int g = data::glyph_for(data::message_text[m]);
        EXPECT_EQ(plane3[120 + m],
                  g == data::kNoGlyph ? 0 : data::glyph_table[static_cast<std::size_t>(g)][0]);
    }
    EXPECT_TRUE(
        std::all_of(plane3.begin(), plane3.begin() + 120, [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
