// The song position: rows, pattern ends, the restart position, the jumps of effects C
// and F, the cells past the ninth, and reading the module in a 16-bit position space.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "player_fixture.h"

namespace player_test {
namespace {

class Song : public PlayerTest {
protected:
    // Order position i plays pattern i + 1, so every position starts somewhere else.
    static ModuleBuilder song() {
        ModuleBuilder m;
        m.speed(1).orders({1, 2, 3, 4, 5, 6});
        return m;
    }
    std::uint16_t start_of_position(const ModuleBuilder& m, std::uint8_t pos) const {
        return m.cell_position(static_cast<std::uint8_t>(pos + 1), 0, 0);
    }
};

struct JumpCase {
    std::string what;
    std::uint8_t from, restart;
    std::vector<std::pair<std::uint8_t, Cell>> cells;  // by cell k, in row 5
    int next;  // order position of the next row; -1: the pattern goes on
};

TEST_F(Song, JumpsMoveTheSongAtTheEndOfTheirRow) {
    constexpr std::uint8_t C = 0x0C, F = 0x0F;
    const JumpCase cases[] = {
        {"C 2", 0, 1, {{0, {0, 0, C, 2}}}, 2},
        {"C 0 wraps through 255", 2, 1, {{0, {0, 0, C, 0}}}, 0},
        {"C past last_order", 0, 1, {{0, {0, 0, C, 4}}}, 1},
        {"C far past last_order", 0, 1, {{0, {0, 0, C, 200}}}, 1},
        {"F 0 restarts", 2, 1, {{0, {0, 0, F, 0}}}, 1},
        {"F 0 with restart 0 wraps", 2, 0, {{0, {0, 0, F, 0}}}, 0},
        {"F 1 breaks to the next position", 1, 1, {{0, {0, 0, F, 1}}}, 2},
        {"F 1 at last_order", 3, 1, {{0, {0, 0, F, 1}}}, 1},
        {"F 3 does nothing", 0, 1, {{0, {0, 0, F, 3}}}, -1},
        {"high nibble ignored", 0, 1, {{0, {0, 0, 0x5C, 2}}}, 2},
        {"two C: the later cell decides", 0, 1, {{0, {0, 0, C, 2}}, {2, {0, 0, C, 3}}}, 3},
        {"C after F 0", 0, 1, {{0, {0, 0, F, 0}}, {2, {0, 0, C, 3}}}, 3},
        {"F 0 after C", 0, 1, {{0, {0, 0, C, 3}}, {2, {0, 0, F, 0}}}, 1},
        {"F 1 after C keeps C's position", 0, 1, {{0, {0, 0, C, 3}}, {2, {0, 0, F, 1}}}, 3},
    };
    for (const JumpCase& t : cases) {
        ModuleBuilder m = song();
        m.last_order(3).restart_order(t.restart).start_order(t.from);
        const auto pattern = static_cast<std::uint8_t>(t.from + 1);
        for (const auto& [k, cell] : t.cells) m.cell(pattern, 5, k, cell);
        // The rest of the row still plays: cell 3, after the jumps, starts a note.
        m.cell(pattern, 5, 3, {0x4C, 0, 0, 0});
        start(m);
        ticks(6);
        EXPECT_EQ(player::channels[0].base_freq, 0x1287) << t.what;
        if (t.next < 0) {
            EXPECT_EQ(player::state.row, 6) << t.what;
            EXPECT_EQ(player::state.order_pos, t.from) << t.what;
        } else {
            EXPECT_EQ(player::state.row, 0) << t.what;
            EXPECT_EQ(player::state.order_pos, t.next) << t.what;
            EXPECT_EQ(player::state.row_ptr,
                      start_of_position(m, static_cast<std::uint8_t>(t.next)))
                << t.what;
        }
        player::player_stop();
    }
}

TEST_F(Song, PatternEndsRunThroughLastOrderToTheRestartPosition) {
    struct Case {
        std::uint8_t last_order, restart;
        std::vector<std::uint8_t> positions;  // after each of five pattern ends
    };
    const Case cases[] = {
        {3, 1, {1, 2, 3, 1, 2}},
        {0, 0, {0, 0, 0, 0, 0}},  // a header order field of FF
        {0, 2, {2, 2, 2, 2, 2}},
        {1, 3, {1, 3, 3, 3, 3}},  // a restart above last_order repeats for ever
    };
    for (const Case& t : cases) {
        ModuleBuilder m = song();
        m.last_order(t.last_order).restart_order(t.restart);
        start(m);
        std::vector<std::uint8_t> positions;
        for (int end = 0; end < 5; ++end) {
            ticks(64);
            EXPECT_EQ(player::state.row, 0);
            EXPECT_EQ(player::state.row_ptr, start_of_position(m, player::state.order_pos));
            positions.push_back(player::state.order_pos);
        }
        EXPECT_EQ(positions, t.positions) << int{t.last_order} << " " << int{t.restart};
        player::player_stop();
    }
}

TEST_F(Song, WithLastOrder255ThePositionWrapsToZeroAndNotToRestart) {
    ModuleBuilder m = song();
    m.last_order(255).restart_order(4).order(255, 7).cell(1, 0, 0, {0, 0, 0x0C, 255});
    start(m);
    tick();
    EXPECT_EQ(player::state.order_pos, 255);
    EXPECT_EQ(player::state.row_ptr, m.cell_position(7, 0, 0));
    ticks(64);
    EXPECT_EQ(player::state.order_pos, 0);
    EXPECT_EQ(player::state.row_ptr, start_of_position(m, 0));
}

TEST_F(Song, CellsPastTheNinthAreSkippedAndIgnored) {
    ModuleBuilder m;
    m.channels(12)
        .orders({1, 2})
        .cell(1, 0, 0, {0x41, 0, 0, 0})  // chip channel 8
        .cell(1, 0, 8, {0x41, 0, 0, 0})  // chip channel 0
        .cell(1, 0, 9, {0x41, 0, 0x0B, 1})
        .cell(1, 0, 10, {0x41, 0, 0x0C, 1})
        .cell(1, 0, 11, {0x41, 0, 0x0F, 1})
        .cell(1, 1, 1, {0x4C, 0, 0, 0});  // chip channel 7, one 48-byte row on
    start(m);
    const std::vector<ChipWrite> first = {{0xB8, 0},    {0xB0, 0},    {0xA8, 0x57},
                                          {0xB8, 0x31}, {0xA0, 0x57}, {0xB0, 0x31}};
    EXPECT_EQ(tick(), first);
    EXPECT_EQ(player::state.row_ptr, m.cell_position(1, 1, 0));
    EXPECT_EQ(player::state.speed, 4);
    ticks(3);
    const std::vector<ChipWrite> second = {{0xB7, 0}, {0xA7, 0x87}, {0xB7, 0x32}};
    EXPECT_EQ(tick(), second);
    EXPECT_EQ(player::state.order_pos, 0);
    EXPECT_EQ(player::state.row, 2);
}

TEST_F(Song, PositionsWrapAt65536) {
    // Pattern 63 of a four-channel module with seven records starts at 0xFF06: the cell
    // at 0xFFFE of row 15 runs over the end into positions 0 and 1, and row 16 starts
    // at position 6.
    ModuleBuilder m;
    m.speed(1).orders({63}).instrument(2).cell(63, 15, 2, {0x41, 2, 0x0B, 2});
    ASSERT_EQ(m.cell_position(63, 15, 2), 0xFFFE);
    start(m);
    ticks(15);
    const auto writes = tick();
    EXPECT_EQ(writes.size(), 14u);  // key-off, the record, the frequency pair
    EXPECT_EQ(player::channels[1].base_freq, 0x1157);
    EXPECT_EQ(player::state.speed, 2);
    EXPECT_EQ(player::state.row_ptr, 0x0006);
}

}  // namespace
}  // namespace player_test
