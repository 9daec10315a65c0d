// Taking the chip and the timer interrupt over at start, and handing them back at stop.
#include "data/module_format.h"
#include "platform/hardware.h"
#include "player/chip_writer.h"
#include "player/interrupts.h"
#include "player/module_reader.h"
#include "player/player.h"
#include "player/tables.h"

namespace player {

PlayerState state;
std::array<ChannelState, kChipChannels> channels;

namespace {
namespace ym3812 = platform::ym3812;
constexpr std::uint8_t kQuietest = 0xFF;
static_assert(data::kMaxPlayedChannels == kChipChannels);
using data::kMaxPlayedChannels;
// What every channel starts from: keyed on with nothing pending, F-number 15 of block 0.
constexpr FreqWord kStartFreq = 0x000F;
}  // namespace

void player_start() {
    state.row = 0;
    state.tick = 0;
    // slide and speed are left as they are: they keep their load-time values.
    for (ChannelState& ch : channels) {
        ch.base_freq = kStartFreq;
        ch.cur_freq = kStartFreq;
        ch.alternation = 0;
        ch.reset_period = 0;
        ch.reset_count = 0;
        ch.key_word = kKeyedOn;
    }
    state.row_ptr = pattern_start();
    if (state.channel_count > kMaxPlayedChannels) {
        state.row_skip =
            static_cast<std::uint16_t>((state.channel_count - kMaxPlayedChannels) * kCellSize);
        state.played_channels = kMaxPlayedChannels;
    } else {
        state.row_skip = 0;
        state.played_channels = state.channel_count;
    }

    for (int c = kChipChannels - 1; c >= 0; --c) opl_write(channel_register(kKeyOnBlockFnum, c), 0);
    opl_write(ym3812::kDepthRhythm, ym3812::kDeepTremolo | ym3812::kDeepVibrato);
    opl_write(ym3812::kTest, 0x00);
    opl_write(ym3812::kTimerControl, 0x00);
    opl_write(ym3812::kCsmNoteSelect, 0x00);

    platform::disable_interrupts();
    const std::uint8_t mask = mask_all_lines();
    state.saved_timer_vector = platform::read_vector(platform::kTimerVector);
    platform::write_vector(platform::kTimerVector, platform::handler_address(player_tick));
    program_timer(state.timer_divisor);
    restore_mask(mask);
    platform::enable_interrupts();
}

void player_stop() {
    platform::disable_interrupts();
    const std::uint8_t mask = mask_all_lines();
    platform::write_vector(platform::kTimerVector, state.saved_timer_vector);
    program_timer(0);  // 65,536, the rate the system runs at
    for (int c = kChipChannels - 1; c >= 0; --c) {
        opl_write(channel_register(kKeyOnBlockFnum, c), 0);
        opl_write(operator_register(kCarrierLevel, c), kQuietest);
    }
    restore_mask(mask);
    platform::enable_interrupts();
}

void reset_state() {
    state = PlayerState{};
    channels = {};
}

}  // namespace player
