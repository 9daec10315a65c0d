// The module the program carries, as the song compiler builds it from song.txt. The
// compiler holds it to the song's rules and the format's limits, and the golden digests
// pin its bytes; what is left to test is what the header makes of it and the one pattern
// that no order position plays.
#include "data/module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "data/module_check.h"
#include "data/module_format.h"

namespace {

constexpr std::size_t kPatternData = 774;  // 326 + 64 x 7 records

std::span<const std::uint8_t> module() { return data::embedded_module(); }

struct Cell {
    std::uint8_t note, instrument, effect, param;
};

Cell cell(std::size_t pattern, std::size_t row, std::size_t channel) {
    const std::size_t at = kPatternData + pattern * 1024 + row * 16 + channel * 4;
    const auto m = module();
    return {m[at], m[at + 1], m[at + 2], m[at + 3]};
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

TEST(EmbeddedModule, EveryPatternHoldsMusicIncludingTheOneNeverPlayed) {
    for (std::size_t p = 0; p < 6; ++p) {
        std::set<std::size_t> channels_with_notes;
        for (std::size_t r = 0; r < 64; ++r)
            for (std::size_t k = 0; k < 4; ++k)
                if (cell(p, r, k).note != 0) channels_with_notes.insert(k);
        EXPECT_EQ(channels_with_notes.size(), 4u) << "pattern " << p;
    }
}

}  // namespace
