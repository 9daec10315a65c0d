// The music player: its state, start and stop, and the timer interrupt handler.
#pragma once

#include <array>
#include <cstdint>

#include "platform/hardware.h"
#include "platform/platform.h"

namespace player {

// A 16-bit offset into the module image; positions past 65,535 wrap to 0.
using Position = std::uint16_t;
// A channel's A0 + c and B0 + c as one word: F-number in bits 0-9, block in bits 10-12;
// bit 13 lands on the key-on bit.
using FreqWord = std::uint16_t;

struct PlayerState {
    platform::FarPtr saved_timer_vector{0, 0};
    std::uint8_t restart_order = 0;
    std::uint8_t speed = 4;
    std::uint8_t channel_count = 0;
    std::uint8_t played_channels = 0;
    std::uint8_t last_order = 0;
    std::uint8_t order_pos = 0;
    Position pattern_data = 0;
    Position order_list = 0;
    Position row_ptr = 0;
    std::uint8_t row = 0;
    std::uint8_t tick = 0;
    std::uint16_t timer_divisor = 0;
    std::uint16_t row_skip = 0;
    // 1 drops the waits around every chip write; any other value keeps them.
    std::uint8_t no_write_delay = 0;
    friend bool operator==(const PlayerState&, const PlayerState&) = default;
};

struct ChannelState {
    FreqWord base_freq = 0;
    // High byte: key bits OR-ed into B0 + c on every frequency write.
    // Low byte: non-zero while the frequency must be written on this tick.
    std::uint16_t key_word = 0;
    FreqWord cur_freq = 0;
    std::int16_t alternation = 0;
    std::int16_t slide = 0;
    std::uint8_t reset_period = 0;
    std::uint8_t reset_count = 0;
    friend bool operator==(const ChannelState&, const ChannelState&) = default;
};

inline constexpr int kChipChannels = platform::ym3812::kChannels;

// The halves of a key_word: keyed on, and a frequency write due.
inline constexpr std::uint16_t kKeyedOn = platform::ym3812::kKeyOn << 8;
inline constexpr std::uint16_t kWritePending = 0x0001;

extern PlayerState state;
extern std::array<ChannelState, kChipChannels> channels;

// The caller fills the settings from the module header first.
void player_start();
void player_stop();
// The INT 8 handler that player_start installs; never called by program code.
void player_tick();

// Back to the values the program is loaded with.
void reset_state();

}  // namespace player
