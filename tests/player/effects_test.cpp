// The effect commands: what each does to its channel, the song and the chip, and when.
#include "player/effects.h"

#include <gtest/gtest.h>

#include "player_fixture.h"

namespace player_test {
namespace {

// Two ways of testing are used here. run() calls one effect function directly on a channel,
// without the row reader. Tests of timing install a song with start() and let whole ticks pass.
class Effects : public PlayerTest {
protected:
    // The module is installed but the player is not started, so direct calls run without the tick
    // handler. With the write delay off, the bus holds no status or count reads beside the chip
    // writes. A test that calls start() replaces this module.
    void SetUp() override { ModuleBuilder().no_write_delay(1).install(); }
    void run(std::uint8_t command, int c, std::uint8_t p) {
        pc.bus.clear();
        player::effect_table[command](c, p);
    }
    // The frequency words written to channel c over the next ticks.
    std::vector<std::uint16_t> words_over(int ticks, int c) {
        // A tick that writes no frequency pair adds nothing, so the result can be shorter than the
        // number of ticks.
        std::vector<std::uint16_t> words;
        for (int i = 0; i < ticks; ++i) {
            const auto w = freq_words(tick(), c);
            words.insert(words.end(), w.begin(), w.end());
        }
        return words;
    }
};

TEST_F(Effects, UnusedCommandsAndFAbove2DoNothing) {
    struct Case {
        std::uint8_t command, p;
    };
    const Case cases[] = {{6, 0},       {7, 0x55}, {8, 0xFF}, {9, 1},    {0x0D, 0},
                          {0x0D, 0xFF}, {0x0E, 7}, {0x0F, 3}, {0x0F, 4}, {0x0F, 0xFF}};
    for (const Case t : cases) {
        // Each field gets a nonzero value, so a command that merely cleared one would show up in
        // the comparison.
        player::channels[2] = {0x1157, 0x2000, 0x1160, 3, -2, 5, 4};
        const auto state = player::state;
        const auto channels = player::channels;
        run(t.command, 2, t.p);
        EXPECT_EQ(player::state, state) << int{t.command} << " " << int{t.p};
        EXPECT_EQ(player::channels, channels) << int{t.command} << " " << int{t.p};
        EXPECT_TRUE(pc.bus.accesses.empty());
    }
}

TEST_F(Effects, AlternateWithZeroNeitherStartsNorStops) {
    auto& ch = player::channels[5];
    run(0x0, 5, 0);
    EXPECT_EQ(ch.alternation, 0);
    // update_channel flips the sign after each write, so a running alternation can be negative
    // when the next cell is read. Parameter 0 must leave that phase as it is.
    ch.alternation = -7;  // running, on its negative half
    run(0x0, 5, 0);
    EXPECT_EQ(ch.alternation, -7);
    run(0x0, 5, 9);  // a new amount starts on its positive half
    EXPECT_EQ(ch.alternation, 9);
}

TEST_F(Effects, SlidesSetTheAmountAndZeroStops) {
    auto& ch = player::channels[1];
    // Command 1 stores the negated amount and command 2 the plain one. The parameter is an
    // unsigned byte, so 0xFF means 255 up and not one down.
    run(0x1, 1, 0x80);
    EXPECT_EQ(ch.slide, -0x80);
    run(0x2, 1, 0xFF);
    EXPECT_EQ(ch.slide, 0xFF);
    run(0x1, 1, 0);
    EXPECT_EQ(ch.slide, 0);
    EXPECT_TRUE(pc.bus.accesses.empty());
}

TEST_F(Effects, ASlideIsFirstHeardOnTheNextTickAndStopsWhereItGot) {
    // Cell 3 of four drives chip channel 0. Each tick writes the word first and adds the slide
    // afterwards: 0x1157, 0x115A and 0x115D go out with the key bit 0x2000. The third tick still
    // steps to 0x1160, which the stop in row 3 leaves in cur_freq unwritten.
    start(
        ModuleBuilder().speed(1).cell(0, 0, 3, {0x41, 0, 0x02, 3}).cell(0, 3, 3, {0, 0, 0x02, 0}));
    // The stop itself writes nothing: with no movement left the channel is idle.
    const std::vector<std::uint16_t> expected = {0x3157, 0x315A, 0x315D};
    EXPECT_EQ(words_over(6, 0), expected);
    EXPECT_EQ(player::channels[0].cur_freq, 0x1160);
}

TEST_F(Effects, PitchStepsCarryThroughTheBlockAndAreWrittenAtOnce) {
    struct Case {
        std::uint8_t command, p;
        player::FreqWord from, to;
        std::uint16_t key_from, key_to;
    };
    // The step works on the whole 16-bit word: 0x03F0 + 0x20 carries into the block as 0x0410, and
    // 0x0008 - 0x10 wraps to 0xFFF8. Bit 0 of key_word comes on to mark a pending write, while its
    // other bits stay.
    const Case cases[] = {
        {0x3, 0x20, 0x03F0, 0x0410, 0x2000, 0x2001},
        {0x3, 0xFF, 0xFFF0, 0x00EF, 0x0002, 0x0003},
        {0x4, 0x01, 0x0400, 0x03FF, 0x2000, 0x2001},
        {0x4, 0x10, 0x0008, 0xFFF8, 0x0000, 0x0001},
    };
    for (const Case& t : cases) {
        auto& ch = player::channels[6];
        ch.cur_freq = t.from;
        ch.key_word = t.key_from;
        run(t.command, 6, t.p);
        EXPECT_EQ(ch.cur_freq, t.to);
        EXPECT_EQ(ch.key_word, t.key_to);
    }
}

TEST_F(Effects, APitchStepIsWrittenOnItsOwnTickOnly) {
    start(
        ModuleBuilder().speed(1).cell(0, 0, 3, {0x41, 0, 0, 0}).cell(0, 1, 3, {0, 0, 0x03, 0x10}));
    // Row 1 adds 0x10 to 0x1157, giving 0x3167 with the key bit. The write clears the pending
    // mark, so the last two of the four ticks add no word.
    const std::vector<std::uint16_t> expected = {0x3157, 0x3167};
    EXPECT_EQ(words_over(4, 0), expected);
}

TEST_F(Effects, CarrierLevelIsWrittenAtOnceAndAfterTheCellsInstrument) {
    run(0x5, 8, 0xC3);
    EXPECT_EQ(chip_writes(pc.bus.accesses), (std::vector<ChipWrite>{{0x55, 0xC3}}));

    start(ModuleBuilder().instrument(2).cell(0, 0, 0, {0, 2, 0x05, 0x3F}));
    const auto writes = tick();
    // Eleven record registers and the effect's own write. The level has to come last, or byte 28
    // of the record would overwrite it in register 0x4B.
    ASSERT_EQ(writes.size(), 12u);
    EXPECT_EQ(writes[3], (ChipWrite{0x4B, record_value(28)}));
    EXPECT_EQ(writes[11], (ChipWrite{0x4B, 0x3F}));
}

TEST_F(Effects, ResetPeriodRestartsTheCount) {
    auto& ch = player::channels[0];
    // A count left at 77 would already be past the new period of 12, so the command must clear it
    // as well.
    ch.reset_count = 77;
    run(0xA, 0, 12);
    EXPECT_EQ(ch.reset_period, 12);
    EXPECT_EQ(ch.reset_count, 0);
}

TEST_F(Effects, KeyOffClearsTheKeyBitsAndSilencesAtOnce) {
    auto& ch = player::channels[3];
    // Bit 0 is a pending frequency write and has to survive the key-off. Only the key bit 0x2000
    // goes.
    ch.key_word = 0x2001;
    run(0xF, 3, 2);
    EXPECT_EQ(ch.key_word, 0x0001);
    EXPECT_EQ(chip_writes(pc.bus.accesses), (std::vector<ChipWrite>{{0xB3, 0x00}}));
}

TEST_F(Effects, KeyOffInACellWithANoteKeepsTheNoteSilentUntilTheNextNote) {
    start(ModuleBuilder()
              .speed(1)
              .cell(0, 0, 2, {0x41, 0, 0x0F, 2})
              .cell(0, 1, 2, {0, 0, 0x02, 1})
              .cell(0, 3, 2, {0x42, 0, 0, 0}));
    // The note's own key-off comes first, then the one from effect F. The frequency pair still
    // follows, but as 0x1157 without the key bit.
    const std::vector<ChipWrite> first = {{0xB1, 0x00}, {0xB1, 0x00}, {0xA1, 0x57}, {0xB1, 0x11}};
    EXPECT_EQ(tick(), first);
    // A slide writes without the key bit; the next note keys on again.
    const std::vector<std::uint16_t> expected = {0x1157, 0x1158, 0x316B};
    EXPECT_EQ(words_over(3, 1), expected);
}

}  // namespace
}  // namespace player_test
