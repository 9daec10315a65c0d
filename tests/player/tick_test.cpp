// The tick handler: its frame around the music, notes and instruments on the chip, and
// the per-tick update of every driven channel.
#include "player/tick.h"

#include <gtest/gtest.h>

#include <array>

#include "player_fixture.h"

namespace player_test {
namespace {

class Tick : public PlayerTest {};

// The cast lets the sum stand inside a braced ChipWrite, where narrowing an int to a byte would
// not compile.
std::uint8_t reg(int base, int offset) { return static_cast<std::uint8_t>(base + offset); }

TEST_F(Tick, MasksReprogramsTheTimerAndEndsItsOwnInterrupt) {
    start(ModuleBuilder().divisor(0x1234));
    const auto day = pc.pc->day_ticks();
    // Three rounds show that the interrupt keeps coming: a handler that did not end its own
    // interrupt would not be entered again.
    for (int i = 0; i < 3; ++i) {
        FlagWatcher watcher(*pc.pc);
        pc.pc->set_observer(&watcher);
        pc.bus.clear();
        // The return value is of no use here, since the watcher and not the recording bus is
        // observing. The writes are taken from the watcher instead.
        tick();
        pc.pc->set_observer(&pc.bus);

        std::vector<std::pair<std::uint16_t, std::uint32_t>> writes;
        for (const auto& s : watcher.writes) {
            writes.emplace_back(s.access.address, s.access.value);
            EXPECT_FALSE(s.interrupts_enabled);
        }
        // The timer is reprogrammed on every tick, with 0x1234 going out as 0x34 and then 0x12.
        // The end of interrupt (0x20 to port 0x20) is sent while everything is still masked, and
        // the mask found on entry comes back last.
        const std::vector<std::pair<std::uint16_t, std::uint32_t>> expected = {
            {0x21, 0xFF}, {0x43, 0x36}, {0x40, 0x34}, {0x40, 0x12}, {0x20, 0x20}, {0x21, 0xB8}};
        EXPECT_EQ(writes, expected);  // an empty row: no chip writes at all
        EXPECT_TRUE(pc.pc->interrupts_enabled());
    }
    // The system's own tick routine was never called.
    EXPECT_EQ(pc.pc->day_ticks(), day);
}

TEST_F(Tick, ANoteWithAnInstrumentRestartsTheChannelOnTheSameTick) {
    struct Case {
        std::uint8_t channels, k, c, m;  // m: the channel's modulator offset
    };
    // Cells run against the chip channels: with n played channels, cell k drives channel n - 1 -
    // k. So cell 1 of 4 is channel 2, and cell 0 of 9 is channel 8.
    for (const Case t : {Case{4, 1, 2, 0x02}, Case{9, 0, 8, 0x12}, Case{1, 0, 0, 0x00}}) {
        start(ModuleBuilder().channels(t.channels).instrument(3).cell(0, 0, t.k, {0x41, 3, 0, 0}));
        // clang-format off
        const std::vector<ChipWrite> expected = {
            {reg(0xB0, t.c), 0x00},
            {reg(0x20, t.m), record_value(21)}, {reg(0x23, t.m), record_value(27)},
            {reg(0x40, t.m), record_value(22)}, {reg(0x43, t.m), record_value(28)},
            {reg(0x60, t.m), record_value(23)}, {reg(0x63, t.m), record_value(29)},
            {reg(0x80, t.m), record_value(24)}, {reg(0x83, t.m), record_value(30)},
            {reg(0xC0, t.c), record_value(25)},
            {reg(0xE0, t.m), record_value(26)}, {reg(0xE3, t.m), record_value(32)},
            {reg(0xA0, t.c), 0x57}, {reg(0xB0, t.c), 0x31},
        };
        // clang-format on
        EXPECT_EQ(tick(), expected) << "channel " << int{t.c};
        // Nothing pending and nothing moving: the channel goes quiet on the bus.
        EXPECT_TRUE(tick().empty());
        // Hands the timer back before the next round, so that each player_start takes over from
        // the system's routine and not from the player's own handler.
        player::player_stop();
    }
}

TEST_F(Tick, AnInstrumentWithoutANoteReloadsOnlyTheRegisters) {
    start(ModuleBuilder()
              .speed(1)
              .instrument(2)
              .instrument(5)
              .cell(0, 0, 3, {0x2A, 2, 0, 0})
              .cell(0, 1, 3, {0, 5, 0, 0}));
    tick();
    // A copy, not a reference, because the next tick changes the channel in place.
    const auto before = player::channels[0];
    const auto writes = tick();
    // Eleven writes are the record alone. A key-off before it or a frequency pair after it would
    // break the count and the first and last registers checked below.
    ASSERT_EQ(writes.size(), 11u);
    EXPECT_EQ(writes.front(), (ChipWrite{0x20, record_value(21)}));
    EXPECT_EQ(writes.back(), (ChipWrite{0xE3, record_value(32)}));
    auto expected = before;
    // Only the count may differ. The note, key state and frequency of row 0 go on under the new
    // registers.
    expected.reset_count =
        static_cast<std::uint8_t>(expected.reset_count + 1);  // counts every tick
    EXPECT_EQ(player::channels[0], expected);
}

TEST_F(Tick, ARecordOfAnotherKindLoadsNothingButTheCellStillActs) {
    for (const std::uint8_t kind : std::to_array<std::uint8_t>({0, 1, 3, 0xFF})) {
        // Effect 5 in the cell: the carrier level write stands where the record's would.
        start(ModuleBuilder().instrument(4, kind).cell(0, 0, 0, {0x41, 4, 5, 0x3F}));
        // The sequence shows the order of work in a tick: the note's key-off, the effect of the
        // cell, and only then the channel update that writes the frequency.
        const std::vector<ChipWrite> expected = {
            {0xB3, 0x00}, {0x43 + 0x08, 0x3F}, {0xA3, 0x57}, {0xB3, 0x31}};
        EXPECT_EQ(tick(), expected) << "kind " << int{kind};
        player::player_stop();
    }
}

TEST_F(Tick, ANoteByteGivesItsOctaveAndSemitoneOrFreqWordZero) {
    struct Case {
        std::uint8_t note;
        player::FreqWord word;
    };
    // Semitone nibbles 0 and 13 to 15 and octaves 8 to 15 still start a note, at 0.
    const Case cases[] = {
        {0x01, 0x0157}, {0x0C, 0x0287}, {0x41, 0x1157}, {0x4C, 0x1287},
        {0x75, 0x1DB0}, {0x7C, 0x1E87}, {0x40, 0x0000}, {0x4D, 0x0000},
        {0x4F, 0x0000}, {0x81, 0x0000}, {0xFC, 0x0000}, {0xFF, 0x0000},
    };
    for (const Case& t : cases) {
        start(ModuleBuilder().no_write_delay(1).cell(0, 0, 3, {t.note, 0, 0, 0}));
        const std::vector<ChipWrite> expected = {
            {0xB0, 0x00},
            {0xA0, static_cast<std::uint8_t>(t.word)},
            {0xB0, static_cast<std::uint8_t>(0x20 | t.word >> 8)}};
        EXPECT_EQ(tick(), expected) << std::hex << int{t.note};
        EXPECT_EQ(player::channels[0].base_freq, t.word) << std::hex << int{t.note};
        player::player_stop();
    }
}

TEST_F(Tick, AnAlternationSwingsTheFnumberEveryTick) {
    // The default speed of 4 puts the last two of the six ticks in row 1, so the empty cell there
    // must not stop the alternation.
    start(ModuleBuilder().cell(0, 0, 3, {0x41, 0, 0, 2}));
    std::vector<std::uint16_t> words;
    for (int i = 0; i < 6; ++i) {
        const auto w = freq_words(tick(), 0);
        ASSERT_EQ(w.size(), 1u);  // a pair of writes on every tick
        words.push_back(w[0]);
    }
    // The amount is applied around an unchanged cur_freq and does not add up: 0x1157 + 2, then
    // 0x1157 - 2, each with the key bit. The note's own tick already has the first swing.
    const std::vector<std::uint16_t> expected = {0x3159, 0x3155, 0x3159, 0x3155, 0x3159, 0x3155};
    EXPECT_EQ(words, expected);
}

// One call of update_channel on channel 4. The state before is listed as base_freq, key_word,
// cur_freq, alternation, slide, reset_period and reset_count.
struct UpdateCase {
    const char* what;
    player::ChannelState before;
    bool writes;
    std::uint16_t word;  // as written: 0xB0+c value << 8 | 0xA0+c value
    // The slide is added after the write, so this can be one step ahead of the word that went out.
    player::FreqWord cur_after;
    std::int16_t alternation_after;
    std::uint16_t key_word_after;
};

TEST_F(Tick, UpdateChannelWorksOnWholeSixteenBitWords) {
    // clang-format off
    const UpdateCase cases[] = {
        {"slide carries into the block",     {0, 0x2000, 0x03FF, 0, 1, 0, 0},  true, 0x23FF, 0x0400, 0, 0x2000},
        {"slide out of block 7 sets bit 13", {0, 0x0000, 0x1FFF, 0, 1, 0, 0},  true, 0x1FFF, 0x2000, 0, 0x0000},
        {"slide borrows from the block",     {0, 0x2000, 0x0400, 0, -1, 0, 0}, true, 0x2400, 0x03FF, 0, 0x2000},
        {"slide below zero wraps the word",  {0, 0x2000, 0x0000, 0, -1, 0, 0}, true, 0x2000, 0xFFFF, 0, 0x2000},
        {"alternation wraps in the F-number",{0, 0x2000, 0x13FF, 1, 0, 0, 0},  true, 0x3000, 0x13FF, -1, 0x2000},
        {"alternation below F-number 0",     {0, 0x2000, 0x1400, -1, 0, 0, 0}, true, 0x37FF, 0x1400, 1, 0x2000},
        {"negating -32768 keeps it",         {0, 0x2000, 0x1000, -32768, 0, 0, 0}, true, 0x3000, 0x1000, -32768, 0x2000},
        {"keyed off, write pending",         {0, 0x0001, 0x1157, 0, 0, 0, 0},  true, 0x1157, 0x1157, 0, 0x0000},
        {"pending byte other than 1",        {0, 0x20FF, 0x1157, 0, 0, 0, 0},  true, 0x3157, 0x1157, 0, 0x2000},
        {"a reset period alone writes",      {0x1157, 0x2000, 0x1157, 0, 0, 9, 0}, true, 0x3157, 0x1157, 0, 0x2000},
        {"idle",                             {0, 0x2000, 0x1157, 0, 0, 0, 0},  false, 0, 0x1157, 0, 0x2000},
    };
    // clang-format on
    ModuleBuilder().no_write_delay(1).install();
    for (const UpdateCase& t : cases) {
        // The whole channel is replaced, so nothing such as a flipped alternation or a count
        // carries over from the case before.
        player::channels[4] = t.before;
        pc.bus.clear();
        player::update_channel(4);
        const auto writes = chip_writes(pc.bus.accesses);
        if (t.writes) {
            EXPECT_EQ(freq_words(writes, 4), std::vector<std::uint16_t>{t.word}) << t.what;
            // freq_words picks out only adjacent pairs for channel 4, so the size check is what
            // rules out extra writes.
            EXPECT_EQ(writes.size(), 2u) << t.what;
        } else {
            EXPECT_TRUE(writes.empty()) << t.what;
        }
        EXPECT_EQ(player::channels[4].cur_freq, t.cur_after) << t.what;
        EXPECT_EQ(player::channels[4].alternation, t.alternation_after) << t.what;
        EXPECT_EQ(player::channels[4].key_word, t.key_word_after) << t.what;
    }
}

// Row 0: note 0x41 (0x1157) sliding up by 1 per tick; row 1: a reset period of p.
TEST_F(Tick, AResetPeriodCountsThisTickAsTheFirst) {
    struct Case {
        std::uint8_t p;
        std::vector<std::uint16_t> words;
    };
    // With period 3, row 1 clears the count and its own tick is the first of three: 0x3158, 0x3159
    // and 0x315A go out, then cur_freq returns to base_freq for the next tick. With period 1 each
    // step of the slide is undone at once, so the pitch stands still from the third tick on.
    const Case cases[] = {
        {1, {0x3157, 0x3158, 0x3157, 0x3157, 0x3157, 0x3157}},
        {3, {0x3157, 0x3158, 0x3159, 0x315A, 0x3157, 0x3158, 0x3159, 0x3157}},
    };
    for (const Case& t : cases) {
        start(ModuleBuilder()
                  .speed(1)
                  .cell(0, 0, 3, {0x41, 0, 2, 1})
                  .cell(0, 1, 3, {0, 0, 0x0A, t.p}));
        std::vector<std::uint16_t> words;
        for (std::size_t i = 0; i < t.words.size(); ++i) {
            const auto w = freq_words(tick(), 0);
            words.insert(words.end(), w.begin(), w.end());
        }
        EXPECT_EQ(words, t.words) << "p = " << int{t.p};
        player::player_stop();
    }
}

TEST_F(Tick, WithPeriodZeroTheWordReturnsWhenTheCountWrapsNotAtANote) {
    // The count runs from player_start; the second note at tick 100 does not restart it,
    // so the return comes at the end of tick 255.
    ModuleBuilder module;
    // At one tick per row, row 36 of the second pattern falls on tick 64 + 36 = 100. Pattern 2 is
    // empty, and the order list is long enough that no note comes round again within the 258
    // ticks.
    module.speed(1)
        .orders({0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2})
        .cell(0, 0, 3, {0x41, 0, 2, 1})
        .cell(1, 36, 3, {0x41, 0, 2, 1});
    start(module);
    std::vector<std::uint16_t> words;
    for (int t = 0; t < 258; ++t) {
        const auto w = freq_words(tick(), 0);
        // The running slide makes every tick write exactly one word, so an index into words is
        // also a tick number.
        ASSERT_EQ(w.size(), 1u) << t;
        words.push_back(w[0]);
    }
    EXPECT_EQ(words[99], 0x3157 + 99);
    EXPECT_EQ(words[100], 0x3157);
    // The second note restarts the pitch but not the count. The slide has made 255 - 100 = 155
    // steps when the byte count goes from 255 to 0, meets the period of 0 and brings back the base
    // word for tick 256.
    EXPECT_EQ(words[255], 0x3157 + 155);
    EXPECT_EQ(words[256], 0x3157);
    EXPECT_EQ(words[257], 0x3158);
}

TEST_F(Tick, SpeedSetsTheTicksPerRowAndZeroActsAsOne) {
    struct Case {
        std::uint8_t effect, speed;
        int rows_in_8_ticks;
    };
    // A row is read on its first tick, and state.row already names the next one. At speed 3 rows
    // start on ticks 1, 4 and 7, so the row is 3 after eight ticks. At speed 7 they start on ticks
    // 1 and 8, giving 2. The new speed holds for the row that sets it, and the high nibble of the
    // effect byte is ignored.
    for (const Case t : {Case{0x0B, 0, 8}, Case{0x0B, 1, 8}, Case{0x0B, 2, 4}, Case{0x1B, 2, 4},
                         Case{0xFB, 3, 3}, Case{0x0B, 7, 2}}) {
        start(ModuleBuilder().cell(0, 0, 2, {0, 0, t.effect, t.speed}));
        ticks(8);
        EXPECT_EQ(player::state.row, t.rows_in_8_ticks)
            << std::hex << int{t.effect} << " " << int{t.speed};
        // A speed of 0 is stored as it came. It acts as 1 only when the ticks are counted.
        EXPECT_EQ(player::state.speed, t.speed);
        player::player_stop();
    }
}

}  // namespace
}  // namespace player_test
