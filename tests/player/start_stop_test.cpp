// Starting and stopping the player: the chip set-up and silencing, the timer interrupt
// taken over and handed back under a full mask, the state that start prepares.
#include <gtest/gtest.h>

#include "player_fixture.h"

namespace player_test {
namespace {

using machine::Access;

// The port writes that are not chip writes, as (port, value).
std::vector<std::pair<std::uint16_t, std::uint32_t>> other_writes(
    const std::vector<FlagWatcher::Seen>& seen, bool* all_disabled) {
    std::vector<std::pair<std::uint16_t, std::uint32_t>> out;
    *all_disabled = true;
    for (const auto& s : seen) {
        // Chip ports are passed over before the flag is looked at, so all_disabled speaks only for
        // the interrupt controller and timer writes. It stays true if there are none.
        if (s.access.address == 0x388 || s.access.address == 0x389) continue;
        out.emplace_back(s.access.address, s.access.value);
        *all_disabled = *all_disabled && !s.interrupts_enabled;
    }
    return out;
}

// These tests call player_start themselves, because the fixture's start() clears the bus
// afterwards and would discard the writes to be checked.
class StartStop : public PlayerTest {};

TEST_F(StartStop, StartSetsUpTheChipThenTakesTheTimerUnderAFullMask) {
    ModuleBuilder().divisor(0x428F).install();
    FlagWatcher watcher(*pc.pc);
    pc.pc->set_observer(&watcher);
    // A mask other than the machine's usual one shows that start puts back what it found. This
    // direct call is not a port access, so it does not appear among the watched writes.
    pc.pc->pic().write_mask(0xBA);
    player::player_start();
    // The recording bus must be the observer again before the watcher goes out of scope, or the
    // machine would keep a pointer to a dead object.
    pc.pc->set_observer(&pc.bus);

    std::vector<machine::Access> all;
    for (const auto& s : watcher.writes) all.push_back(s.access);
    EXPECT_EQ(chip_writes(all), start_writes());

    bool all_disabled = false;
    const auto others = other_writes(watcher.writes, &all_disabled);
    // All interrupts are masked before the timer is touched, and the old mask returns last. The
    // divisor 0x428F goes out low byte first, as 0x8F and then 0x42.
    const std::vector<std::pair<std::uint16_t, std::uint32_t>> expected = {
        {0x21, 0xFF}, {0x43, 0x36}, {0x40, 0x8F}, {0x40, 0x42}, {0x21, 0xBA}};
    EXPECT_EQ(others, expected);
    EXPECT_TRUE(all_disabled);
    EXPECT_TRUE(pc.pc->interrupts_enabled());
    EXPECT_EQ(pc.pc->pic().read_mask(), 0xBA);

    // The old vector must be saved before the player's handler replaces it, since player_stop
    // needs it to hand the timer back.
    EXPECT_EQ(player::state.saved_timer_vector, machine::kBiosTimerRoutine);
    EXPECT_EQ(pc.pc->read_vector(8), platform::handler_address(player::player_tick));
    EXPECT_EQ(pc.pc->pit().divisor(), 0x428Fu);
}

TEST_F(StartStop, StartResetsTheSongAndEveryChannelButSlideAndSpeed) {
    ModuleBuilder module;
    module.orders({3, 1, 2}).start_order(2).install();
    // These values have to be set after install(), which resets the whole player state, and before
    // player_start, which is to clear row and tick but keep the speed.
    player::state.row = 17;
    player::state.tick = 3;
    player::state.speed = 9;
    for (auto& ch : player::channels) ch = {0x1234, 0x0055, 0x0777, 5, -3, 8, 200};
    player::player_start();

    EXPECT_EQ(player::state.row, 0);
    EXPECT_EQ(player::state.tick, 0);
    EXPECT_EQ(player::state.speed, 9);
    // Order position 2 holds pattern 2; with four channels patterns lie 1,024 bytes apart.
    EXPECT_EQ(player::state.row_ptr, module.pattern_data() + 2 * 1024);
    for (const auto& ch : player::channels) {
        // Of the old values only the slide of -3 is left. The key word loses its low byte 0x55, so
        // no write is pending, and both frequency words get the same start value.
        const player::ChannelState expected{0x000F, 0x2000, 0x000F, 0, -3, 0, 0};
        EXPECT_EQ(ch, expected);
    }
}

TEST_F(StartStop, TheEmbeddedModulesFirstRowIsPattern5) {
    // The state is filled in by hand because ModuleBuilder::install would copy a test image over
    // the embedded one. Pattern 5 then starts at 774 + 5 * 1024 = 5894.
    data::load_module_image();
    player::reset_state();
    player::state.channel_count = 4;
    player::state.pattern_data = 774;
    player::state.order_list = 70;
    player::state.timer_divisor = 0x428F;
    player::player_start();
    EXPECT_EQ(player::state.row_ptr, 5894);
}

TEST_F(StartStop, ChannelsPastNineAreSkippedInEveryRow) {
    struct Case {
        std::uint8_t channels, played;
        std::uint16_t skip;
    };
    // The skip is four bytes for each channel past the ninth: 12 channels give 3 * 4 = 12. With
    // 255 channels it is 246 * 4 = 984, which no longer fits in a byte.
    for (const Case c :
         {Case{12, 9, 12}, Case{9, 9, 0}, Case{4, 4, 0}, Case{255, 9, 984}, Case{1, 1, 0}}) {
        ModuleBuilder().channels(c.channels).no_write_delay(1).install();
        player::player_start();
        EXPECT_EQ(player::state.played_channels, c.played) << int{c.channels};
        EXPECT_EQ(player::state.row_skip, c.skip) << int{c.channels};
        player::player_stop();
    }
}

TEST_F(StartStop, StopGivesTheTimerBackAndSilencesEveryChannelLeavingTheStateAlone) {
    ModuleBuilder().install();
    player::player_start();
    // A few real ticks first, so stop is tested on a player whose handler has been running and
    // whose state has moved on from its start values.
    ticks(3);
    const auto state_before = player::state;
    const auto channels_before = player::channels;

    FlagWatcher watcher(*pc.pc);
    pc.pc->set_observer(&watcher);
    // The mask is changed after the start, so stop has to restore the mask it finds and not one
    // remembered from player_start.
    pc.pc->pic().write_mask(0xBC);
    player::player_stop();
    pc.pc->set_observer(&pc.bus);

    std::vector<machine::Access> all;
    for (const auto& s : watcher.writes) all.push_back(s.access);
    EXPECT_EQ(chip_writes(all), stop_writes());

    // The flag from the helper is ignored here because the loop below checks each write, those to
    // the chip included.
    bool unused = false;
    const auto others = other_writes(watcher.writes, &unused);
    // The timer takes a divisor of 0 as 65,536, which is why two zero bytes read back as 0x10000
    // further down.
    const std::vector<std::pair<std::uint16_t, std::uint32_t>> expected = {
        {0x21, 0xFF}, {0x43, 0x36}, {0x40, 0x00}, {0x40, 0x00}, {0x21, 0xBC}};
    EXPECT_EQ(others, expected);
    // The chip writes of stop run under the guard too.
    for (const auto& s : watcher.writes) EXPECT_FALSE(s.interrupts_enabled);
    EXPECT_TRUE(pc.pc->interrupts_enabled());

    EXPECT_EQ(pc.pc->read_vector(8), machine::kBiosTimerRoutine);
    EXPECT_EQ(pc.pc->pit().divisor(), 0x10000u);
    EXPECT_EQ(player::state, state_before);
    EXPECT_EQ(player::channels, channels_before);

    // The system's tick routine counts the day again.
    const auto day = pc.pc->day_ticks();
    pc.pc->idle_until(pc.pc->pit().next_edge());
    EXPECT_EQ(pc.pc->day_ticks(), day + 1);
}

}  // namespace
}  // namespace player_test
