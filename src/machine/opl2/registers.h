// The chip's register map. Each byte is kept exactly as it was written, in the copy the
// chip reads it from (the last column), and its fields are read only through the named
// accessors below. Bit 7 is on the left; blank bits are unused and kept as written.
//
// +-------+-------+-------+-------+-------+-------+-------+-------+-------+---------------+
// | reg   |   7   |   6   |   5   |   4   |   3   |   2   |   1   |   0   | kept          |
// +-------+-------+-------+-------+-------+-------+-------+-------+-------+---------------+
// | 01    |       |       |  WSE  |       |       |       |       |       | once          |
// | 02    |           Timer 1 preset, counted up every 4 samples          | Timers        |
// | 03    |          Timer 2 preset, counted up every 16 samples          | Timers        |
// | 04    | IRQRST| MASK1 | MASK2 |       |       |       |  ST2  |  ST1  | Timers        |
// | 08    |  CSM  |  NTS  |       |       |       |       |       |       | once          |
// +-------+-------+-------+-------+-------+-------+-------+-------+-------+---------------+
// | 20-35 |   AM  |  VIB  |  EGT  |  KSR  |              MULT             | per slot      |
// | 40-55 |      KSL      |                       TL                      | per slot      |
// | 60-75 |               AR              |               DR              | per slot      |
// | 80-95 |               SL              |               RR              | per slot      |
// | E0-F5 |       |       |       |       |       |       |       WS      | per slot      |
// +-------+-------+-------+-------+-------+-------+-------+-------+-------+---------------+
// | A0-A8 |                       F-number bits 7-0                       | per slot      |
// | B0-B8 |       |       |  KON  |         BLOCK         |  F-number 9-8 | per slot      |
// | C0-C8 |       |       |       |       |           FB          |  CNT  | per channel x2|
// | BD    |  DAM  |  DVB  |  RHY  |   BD  |   SD  |  TOM  |   TC  |   HH  | per slot, once|
// +-------+-------+-------+-------+-------+-------+-------+-------+-------+---------------+
// | status|  IRQ  |  FT1  |  FT2  |   0   |   0   |   1   |   1   |   0   | read only     |
// +-------+-------+-------+-------+-------+-------+-------+-------+-------+---------------+
//
// Operator registers are base + the operator's offset (0x00-0x05, 0x08-0x0D, 0x10-0x15),
// channel registers base + the channel. "Per slot": every slot has its own copy, which the
// chip's register ring reaches at that slot's turn; each operator holds its channel's
// A0/B0 and the depth bits of BD that way. "Per channel x2": the connection switch and
// the feedback read C0 at different turns, so a channel holds a copy for each. "Once":
// read directly by the whole chip (BD's rhythm bits by all the rhythm slots at one turn).
// The addresses, the operator offsets and the fields that the program writes too are
// named in platform/hardware.h.
#pragma once

#include <cstdint>

#include "platform/hardware.h"

namespace machine::opl2 {

namespace ym3812 = platform::ym3812;

namespace field {
constexpr bool bit(std::uint8_t raw, unsigned n) { return ((raw >> n) & 1u) != 0; }
constexpr bool has(std::uint8_t raw, std::uint8_t mask) { return (raw & mask) != 0; }
constexpr std::uint8_t bits(std::uint8_t raw, unsigned low, unsigned width) {
    return static_cast<std::uint8_t>((raw >> low) & ((1u << width) - 1u));
}
}  // namespace field

struct Reg01 {
    std::uint8_t raw = 0;
    bool waveform_select_enable() const { return field::bit(raw, 5); }
};

struct Reg04 {
    std::uint8_t raw = 0;
    bool irq_reset() const { return field::bit(raw, 7); }
    bool mask_timer1() const { return field::bit(raw, 6); }
    bool mask_timer2() const { return field::bit(raw, 5); }
    bool start_timer2() const { return field::bit(raw, 1); }
    bool start_timer1() const { return field::bit(raw, 0); }
};

struct Reg08 {
    std::uint8_t raw = 0;
    bool csm() const { return field::bit(raw, 7); }
    bool note_select() const { return field::bit(raw, 6); }
};

struct Reg20 {
    std::uint8_t raw = 0;
    bool tremolo() const { return field::bit(raw, 7); }
    bool vibrato() const { return field::bit(raw, 6); }
    bool sustained() const { return field::bit(raw, 5); }
    bool key_scale_rate() const { return field::bit(raw, 4); }
    std::uint8_t multiplier() const { return field::bits(raw, 0, 4); }
};

struct Reg40 {
    std::uint8_t raw = 0;
    std::uint8_t key_scale_level() const { return field::bits(raw, 6, 2); }
    std::uint8_t total_level() const { return field::bits(raw, 0, 6); }
};

struct Reg60 {
    std::uint8_t raw = 0;
    std::uint8_t attack_rate() const { return field::bits(raw, 4, 4); }
    std::uint8_t decay_rate() const { return field::bits(raw, 0, 4); }
};

struct Reg80 {
    std::uint8_t raw = 0;
    std::uint8_t sustain_level() const { return field::bits(raw, 4, 4); }
    std::uint8_t release_rate() const { return field::bits(raw, 0, 4); }
};

struct RegE0 {
    std::uint8_t raw = 0;
    std::uint8_t waveform() const { return field::bits(raw, 0, 2); }
};

struct RegA0 {
    std::uint8_t raw = 0;
    std::uint8_t fnum_low() const { return raw; }
};

struct RegB0 {
    static constexpr unsigned kFnumHighBits = ym3812::kFnumBits - 8;
    std::uint8_t raw = 0;
    bool key_on() const { return field::has(raw, ym3812::kKeyOn); }
    std::uint8_t block() const { return field::bits(raw, kFnumHighBits, ym3812::kBlockBits); }
    std::uint8_t fnum_high() const { return field::bits(raw, 0, kFnumHighBits); }
};

struct RegC0 {
    std::uint8_t raw = 0;
    std::uint8_t feedback() const { return field::bits(raw, 1, 3); }
    bool additive() const { return field::bit(raw, 0); }
};

struct RegBD {
    std::uint8_t raw = 0;
    bool deep_tremolo() const { return field::has(raw, ym3812::kDeepTremolo); }
    bool deep_vibrato() const { return field::has(raw, ym3812::kDeepVibrato); }
    bool rhythm_mode() const { return field::bit(raw, 5); }
    bool bass_drum() const { return field::bit(raw, 4); }
    bool snare_drum() const { return field::bit(raw, 3); }
    bool tom_tom() const { return field::bit(raw, 2); }
    bool top_cymbal() const { return field::bit(raw, 1); }
    bool hi_hat() const { return field::bit(raw, 0); }
};

// The status byte as the chip drives it: IRQ while either flag is up, and bits 2 and 1
// always high on this chip.
namespace status {
inline constexpr std::uint8_t kIrq = 0x80;
inline constexpr std::uint8_t kTimer1Flag = 0x40;
inline constexpr std::uint8_t kTimer2Flag = 0x20;
inline constexpr std::uint8_t kAlwaysHigh = 0x06;
}  // namespace status
constexpr std::uint8_t status_byte(bool timer1_flag, bool timer2_flag) {
    return static_cast<std::uint8_t>((timer1_flag || timer2_flag ? status::kIrq : 0) |
                                     (timer1_flag ? status::kTimer1Flag : 0) |
                                     (timer2_flag ? status::kTimer2Flag : 0) | status::kAlwaysHigh);
}

// What one slot's turn reads from the ring: its operator's registers, and its channel's
// frequency and key and the depth bits as they reached this slot.
struct SlotRegisters {
    Reg20 r20;
    Reg40 r40;
    Reg60 r60;
    Reg80 r80;
    RegE0 rE0;
    RegA0 rA0;
    RegB0 rB0;
    RegBD rBD;

    std::uint16_t fnum() const {
        return static_cast<std::uint16_t>(rB0.fnum_high() << 8 | rA0.fnum_low());
    }
};

// A channel's C0, as its connection switch and as its feedback read it.
struct ChannelRegisters {
    RegC0 at_connection;
    RegC0 at_feedback;
};

// Address decoding. The operator groups are told apart by the top three bits of the
// address and the operator by the low five; the channel groups by the top four and the
// channel by the low four.
constexpr std::uint8_t operator_group(std::uint8_t reg) {
    return static_cast<std::uint8_t>(reg & 0xE0);
}
constexpr std::uint8_t channel_group(std::uint8_t reg) {
    return static_cast<std::uint8_t>(reg & 0xF0);
}

// The slot of an operator register; the six gaps in the offsets select nothing (-1).
constexpr int slot_of_offset(std::uint8_t reg) {
    const unsigned offset = reg & 0x1Fu;
    if (offset >= 0x16 || (offset & 7) >= 6) return -1;
    return static_cast<int>(offset >> 3) * 6 + static_cast<int>(offset & 7);
}

// The channel of a channel register. The chip's decoder also answers at low nibbles 9-B
// (channels 0-2) and E-F (channels 0-1); C and D select nothing (-1).
constexpr int channel_of_nibble(std::uint8_t reg) {
    const unsigned nibble = reg & 0x0Fu;
    if (nibble <= 8) return static_cast<int>(nibble);
    if (nibble <= 0xB) return static_cast<int>(nibble - 9);
    if (nibble >= 0xE) return static_cast<int>(nibble - 0xE);
    return -1;
}

}  // namespace machine::opl2
