// The timer interrupt handler: all of the music happens in here.
#include "player/tick.h"

#include "data/module_format.h"
#include "platform/hardware.h"
#include "player/chip_writer.h"
#include "player/effects.h"
#include "player/interrupts.h"
#include "player/module_reader.h"
#include "player/tables.h"

namespace player {

namespace {

namespace ym3812 = platform::ym3812;

constexpr std::uint16_t kFnumMask = (1u << ym3812::kFnumBits) - 1;
constexpr std::uint16_t kBlockAndAbove = static_cast<std::uint16_t>(~kFnumMask);

// One instrument register write: the register (relative to the channel's modulator, or
// to the channel itself for feedback/connection) and the record byte that goes into it.
struct RecordWrite {
    std::uint8_t reg;
    bool per_channel;
    std::uint8_t record_byte;
};

constexpr std::uint8_t carrier(std::uint8_t base) {
    return static_cast<std::uint8_t>(base + ym3812::kCarrier);
}

// The order the original loads a record in: modulator and carrier alternating, the
// feedback/connection register between the two waveform registers.
// clang-format off
constexpr RecordWrite kInstrumentWrites[] = {
    {ym3812::kAmVibEgKsrMult, false, 21}, {carrier(ym3812::kAmVibEgKsrMult), false, 27},
    {ym3812::kKslTotalLevel, false, 22},  {carrier(ym3812::kKslTotalLevel), false, 28},
    {ym3812::kAttackDecay, false, 23},    {carrier(ym3812::kAttackDecay), false, 29},
    {ym3812::kSustainRelease, false, 24}, {carrier(ym3812::kSustainRelease), false, 30},
    {ym3812::kFeedbackConnection, true, 25},
    {ym3812::kWaveSelect, false, 26},     {carrier(ym3812::kWaveSelect), false, 32},
};
// clang-format on

std::uint8_t low_byte(std::uint16_t w) { return static_cast<std::uint8_t>(w); }
std::uint8_t high_byte(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }

}  // namespace

void trigger_note(int c, std::uint8_t note) {
    ChannelState& ch = channels[static_cast<std::size_t>(c)];
    ch.key_word = kKeyedOn | kWritePending;
    ch.alternation = 0;
    ch.slide = 0;
    ch.reset_period = 0;
    ch.base_freq = ch.cur_freq = note_freq_table[static_cast<std::uint8_t>(note - 1)];
    // Keyed off now, keyed on by update_channel on this same tick: the envelope restarts.
    opl_write(channel_register(kKeyOnBlockFnum, c), 0);
}

void load_instrument(int c, std::uint8_t instrument) {
    // The instrument records follow the order list.
    const auto record =
        static_cast<Position>(state.order_list + data::kOrderListSize +
                              data::kRecordSize * static_cast<std::uint8_t>(instrument - 1));
    if (module_byte(record, data::kRecordKind) != data::kLoadableKind) return;
    const std::uint8_t m = ym3812::kModulatorOffsets[static_cast<std::size_t>(c)];
    for (const RecordWrite& w : kInstrumentWrites) {
        const auto reg = static_cast<std::uint8_t>(w.reg + (w.per_channel ? c : m));
        opl_write(reg, module_byte(record, w.record_byte));
    }
}

void update_channel(int c) {
    ChannelState& ch = channels[static_cast<std::size_t>(c)];
    // The alternation moves the F-number alone and wraps within its ten bits.
    auto out = static_cast<std::uint16_t>(
        (ch.cur_freq & kBlockAndAbove) |
        (static_cast<std::uint16_t>(ch.cur_freq + static_cast<std::uint16_t>(ch.alternation)) &
         kFnumMask));
    ch.alternation = static_cast<std::int16_t>(-ch.alternation);
    // The slide works on the whole word: F-number carries run into the block, and out of
    // block 7 into the key-on bit.
    ch.cur_freq = static_cast<FreqWord>(ch.cur_freq + static_cast<std::uint16_t>(ch.slide));
    ch.reset_count = static_cast<std::uint8_t>(ch.reset_count + 1);
    if (ch.reset_count == ch.reset_period) {
        ch.reset_count = 0;
        ch.cur_freq = ch.base_freq;
    }
    out = static_cast<std::uint16_t>(out | (ch.key_word & 0xFF00));
    if (low_byte(ch.key_word) != 0 || ch.alternation != 0 || ch.slide != 0 ||
        ch.reset_period != 0) {
        opl_write(channel_register(kFnumLow, c), low_byte(out));
        opl_write(channel_register(kKeyOnBlockFnum, c), high_byte(out));
        ch.key_word = static_cast<std::uint16_t>(ch.key_word & 0xFF00);
    }
}

void process_row() {
    const Position p = state.row_ptr;
    for (unsigned k = 0; k < state.played_channels; ++k) {
        const int c = state.played_channels - 1 - static_cast<int>(k);
        const auto cell = static_cast<Position>(p + kCellSize * k);
        const std::uint8_t note = module_byte(cell, data::kCellNote);
        const std::uint8_t instrument = module_byte(cell, data::kCellInstrument);
        if (note != 0) trigger_note(c, note);
        if (instrument != 0) load_instrument(c, instrument);
        effect_table[data::effect_command(module_byte(cell, data::kCellEffect))](
            c, module_byte(cell, data::kCellParam));
    }
    state.row_ptr = static_cast<Position>(p + kCellSize * state.played_channels + state.row_skip);

    state.row = static_cast<std::uint8_t>(state.row + 1);
    if (state.row < data::kRowsPerPattern) return;
    state.row = 0;
    state.order_pos = static_cast<std::uint8_t>(state.order_pos + 1);
    if (state.order_pos > state.last_order) state.order_pos = state.restart_order;
    state.row_ptr = pattern_start();
}

void player_tick() {
    // Entered with interrupts disabled, and they stay so: the return re-enables them.
    const std::uint8_t mask = mask_all_lines();
    program_timer(state.timer_divisor);
    if (state.tick == 0) process_row();
    state.tick = static_cast<std::uint8_t>(state.tick + 1);
    if (state.tick >= state.speed) state.tick = 0;  // so a speed of 0 acts as 1
    for (int c = state.played_channels - 1; c >= 0; --c) update_channel(c);
    // The system's own tick routine is not called: the time of day stands still meanwhile.
    end_of_interrupt();
    restore_mask(mask);
}

}  // namespace player
