#include "player/effects.h"

#include "data/module_format.h"
#include "player/chip_writer.h"
#include "player/player.h"
#include "player/tables.h"

namespace player {

namespace {

// A command that moves the song lets the row play out: process_row steps from row 63
// into the next pattern at the row's end.
constexpr std::uint8_t kLastRow = data::kRowsPerPattern - 1;

ChannelState& channel(int c) { return channels[static_cast<std::size_t>(c)]; }

// 0: p = 0 leaves a running alternation alone; only a note stops one.
void alternate(int c, std::uint8_t p) {
    if (p != 0) channel(c).alternation = p;
}

// 1 and 2: p = 0 stops a slide where it has got to.
void slide_down(int c, std::uint8_t p) { channel(c).slide = static_cast<std::int16_t>(-p); }
void slide_up(int c, std::uint8_t p) { channel(c).slide = p; }

// 3 and 4 step the whole word, carrying into the block, and have it written on this tick.
void pitch_up(int c, std::uint8_t p) {
    ChannelState& ch = channel(c);
    ch.cur_freq = static_cast<FreqWord>(ch.cur_freq + p);
    ch.key_word = static_cast<std::uint16_t>(ch.key_word | kWritePending);
}
void pitch_down(int c, std::uint8_t p) {
    ChannelState& ch = channel(c);
    ch.cur_freq = static_cast<FreqWord>(ch.cur_freq - p);
    ch.key_word = static_cast<std::uint16_t>(ch.key_word | kWritePending);
}

// 5: p goes whole into the carrier's key scale level and attenuation.
void set_carrier_level(int c, std::uint8_t p) { opl_write(operator_register(kCarrierLevel, c), p); }

// 6 to 9, D and E.
void none(int, std::uint8_t) {}

// A: the count restarts, and this tick's update already counts as the first.
void set_reset_period(int c, std::uint8_t p) {
    channel(c).reset_period = p;
    channel(c).reset_count = 0;
}

// B: compared with the tick count on this very tick.
void set_speed(int, std::uint8_t p) { state.speed = p; }

// C: the row's end adds the 1 back, so p = 0 wraps through 255 to position 0.
void jump_to_order(int, std::uint8_t p) {
    state.order_pos = static_cast<std::uint8_t>(p - 1);
    state.row = kLastRow;
}

void restart_song() {
    state.order_pos = static_cast<std::uint8_t>(state.restart_order - 1);
    state.row = kLastRow;
}

void pattern_break() { state.row = kLastRow; }

// Later frequency writes carry no key-on bit until the next note sets it again.
void key_off(int c) {
    channel(c).key_word = static_cast<std::uint16_t>(channel(c).key_word & 0x00FF);
    opl_write(channel_register(kKeyOnBlockFnum, c), 0);
}

// F: p = 3 to 255 do nothing.
void command_f(int c, std::uint8_t p) {
    switch (p) {
        case 0: restart_song(); break;
        case 1: pattern_break(); break;
        case 2: key_off(c); break;
        default: break;
    }
}

}  // namespace

// clang-format off
constexpr std::array<EffectCommand, 16> effect_table = {
    alternate,        slide_down,       slide_up,       pitch_up,       // 0-3
    pitch_down,       set_carrier_level, none,          none,           // 4-7
    none,             none,             set_reset_period, set_speed,    // 8-B
    jump_to_order,    none,             none,           command_f,      // C-F
};
// clang-format on

}  // namespace player
