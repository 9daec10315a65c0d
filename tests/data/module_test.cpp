// The module the program carries, as the song compiler builds it from song.txt.
#include "data/module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "data/module_check.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::size_t kPatternData = 774;  // 326 + 64 x 7 records
static_assert(kPatternData + 6 * 4 * 256 == 6918, "six patterns of four channels end the image");

std::span<const std::uint8_t> module() { return data::embedded_module(); }

struct Cell {
    std::uint8_t note, instrument, effect, param;
};

Cell cell(std::size_t pattern, std::size_t row, std::size_t channel) {
    const std::size_t at = kPatternData + pattern * 1024 + row * 16 + channel * 4;
    const auto m = module();
    return {m[at], m[at + 1], m[at + 2], m[at + 3]};
}

template <typename F>
void for_each_cell(F f) {
    for (std::size_t p = 0; p < 6; ++p)
        for (std::size_t r = 0; r < 64; ++r)
            for (std::size_t k = 0; k < 4; ++k) f(p, r, k, cell(p, r, k));
}

TEST(EmbeddedModule, Is6918BytesOfHeaderOrderListSevenRecordsAndSixPatterns) {
    EXPECT_EQ(module().size(), 6918u);
    EXPECT_EQ(data::kEmbeddedModuleSize, 6918u);
}

TEST(EmbeddedModule, HeaderIsTheProgramsTextByteForByte) {
    std::vector<std::uint8_t> expected;
    for (char c : std::string("VORLAX NC 03 00 05 09 07 00 428F 00001ADF")) expected.push_back(c);
    expected.insert(expected.end(), 8, ' ');
    expected.push_back(0x1A);
    expected.insert(expected.end(), 11, 0);
    expected.insert(expected.end(), 8, ' ');
    expected.push_back(0);
    ASSERT_EQ(expected.size(), 70u);
    EXPECT_THAT(module().first(70), ElementsAreArray(expected));
}

TEST(EmbeddedModule, HeaderGivesTheStartUpSettings) {
    const data::ModuleSettings s = data::read_settings(module());
    EXPECT_EQ(s.channel_count, 4);
    EXPECT_EQ(s.last_order, 10);
    EXPECT_EQ(s.records, 7);
    EXPECT_EQ(s.restart_order, 0);
    EXPECT_EQ(s.timer_divisor, 0x428F);
    EXPECT_EQ(s.pattern_data, kPatternData);
    for (std::uint8_t p = 0; p < 6; ++p) EXPECT_EQ(data::pattern_start(s, p), 774u + 1024u * p);
}

TEST(EmbeddedModule, OrderListPlaysTheFormThenZeros) {
    EXPECT_THAT(module().subspan(70, 10), ElementsAre(5, 1, 1, 0, 3, 4, 0, 3, 1, 4));
    for (std::size_t i = 10; i < 256; ++i) EXPECT_EQ(module()[70 + i], 0) << "order entry " << i;
}

TEST(EmbeddedModule, InstrumentRecordsAreTheProgramsBytes) {
    // Bytes 20 (kind) to 32 of records 0 to 6.
    constexpr std::uint8_t kRegisters[7][13] = {
        {0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {2, 0x01, 0x00, 0xF7, 0x77, 0x01, 0x00, 0x01, 0x00, 0xF7, 0x77, 0x00, 0x00},
        {2, 0x01, 0x00, 0xF0, 0x77, 0x0E, 0x02, 0x11, 0x00, 0xF6, 0x77, 0x00, 0x01},
        {2, 0x08, 0x00, 0xF0, 0x77, 0x0E, 0x02, 0x08, 0x00, 0xF9, 0x77, 0x00, 0x01},
        {2, 0x04, 0x10, 0xF0, 0x77, 0x0C, 0x00, 0x04, 0x00, 0xF0, 0x77, 0x00, 0x00},
        {2, 0x02, 0x10, 0xF0, 0x77, 0x0E, 0x00, 0x02, 0x00, 0xF6, 0x77, 0x00, 0x00},
        {0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    };
    for (std::size_t r = 0; r < 7; ++r)
        for (std::size_t b = 0; b < 64; ++b) {
            std::uint8_t expected = 0;
            if (b >= 20 && b <= 32) expected = kRegisters[r][b - 20];
            if (r == 4 && b == 19) expected = 0x31;
            EXPECT_EQ(module()[326 + 64 * r + b], expected) << "record " << r << " byte " << b;
        }
}

TEST(EmbeddedModule, SpeedIsSetToSevenOnTheFirstRowOfEveryPlayedPatternAndNowhereElse) {
    std::vector<std::pair<std::size_t, std::size_t>> speed_rows;
    for_each_cell([&](std::size_t p, std::size_t r, std::size_t, Cell c) {
        if ((c.effect & 0x0F) == 0xB) {
            speed_rows.emplace_back(p, r);
            EXPECT_EQ(c.param, 7) << "pattern " << p << " row " << r;
        }
    });
    EXPECT_THAT(speed_rows, ElementsAre(std::pair{0u, 0u}, std::pair{1u, 0u}, std::pair{3u, 0u},
                                        std::pair{4u, 0u}, std::pair{5u, 0u}));
}

TEST(EmbeddedModule, CellsUseInstrumentsTwoToSixAndEffectsThreeFourFiveAndB) {
    std::set<int> instruments, effects;
    for_each_cell([&](std::size_t p, std::size_t r, std::size_t k, Cell c) {
        if (c.instrument != 0) instruments.insert(c.instrument);
        EXPECT_EQ(c.effect & 0xF0, 0) << "pattern " << p << " row " << r << " channel " << k;
        if (c.effect == 0)
            EXPECT_EQ(c.param, 0) << "pattern " << p << " row " << r << " channel " << k;
        else
            effects.insert(c.effect);
    });
    EXPECT_THAT(instruments, ElementsAre(2, 3, 4, 5, 6));
    EXPECT_THAT(effects, ElementsAre(3, 4, 5, 0xB));
}

TEST(EmbeddedModule, EveryNoteIsAnOctaveAndSemitoneOfTheNoteTable) {
    for_each_cell([&](std::size_t p, std::size_t r, std::size_t k, Cell c) {
        if (c.note == 0) return;
        EXPECT_LE(c.note >> 4, 7) << "pattern " << p << " row " << r << " channel " << k;
        EXPECT_GE(c.note & 15, 1) << "pattern " << p << " row " << r << " channel " << k;
        EXPECT_LE(c.note & 15, 12) << "pattern " << p << " row " << r << " channel " << k;
    });
}

TEST(EmbeddedModule, EveryPatternHoldsMusicIncludingTheOneNeverPlayed) {
    for (std::size_t p = 0; p < 6; ++p) {
        std::set<std::size_t> channels_with_notes;
        for (std::size_t r = 0; r < 64; ++r)
            for (std::size_t k = 0; k < 4; ++k)
                if (cell(p, r, k).note != 0) channels_with_notes.insert(k);
        EXPECT_EQ(channels_with_notes.size(), 4u) << "pattern " << p;
    }
}

TEST(EmbeddedModule, PassesTheValidatorWithChipWritesWaiting) {
    EXPECT_THAT(data::check_module(module(), 0), IsEmpty());
}

}  // namespace
