// The PC's hardware as both sides of the platform name it: every port, register index and
// bit field that the program writes and the virtual PC decodes, once, in the terms of the
// parts' own data sheets.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

// Intel 8253/8254 interval timer; counter 0 drives IRQ 0.
namespace pit {

inline constexpr std::uint16_t kCounter0 = 0x40;
inline constexpr std::uint16_t kControlWord = 0x43;

// Control word: SC (counter select) in bits 7-6, RW (read/write) in bits 5-4, M (mode) in
// bits 3-1, BCD in bit 0.
enum ReadWrite : std::uint8_t {
    kCounterLatch = 0,  // not a new mode: the count is latched for reading
    kLowByte = 1,
    kHighByte = 2,
    kLowThenHigh = 3,
};
inline constexpr std::uint8_t kSquareWave = 3;  // mode 3

constexpr std::uint8_t control_word(std::uint8_t counter, ReadWrite rw, std::uint8_t mode) {
    return static_cast<std::uint8_t>(counter << 6 | rw << 4 | mode << 1);  // binary count
}
constexpr std::uint8_t counter_select(std::uint8_t control) { return control >> 6; }
constexpr ReadWrite read_write(std::uint8_t control) {
    return static_cast<ReadWrite>((control >> 4) & 3);
}

}  // namespace pit

// Intel 8259A interrupt controller, the master, as the BIOS initialised it.
namespace pic {

inline constexpr std::uint16_t kCommand = 0x20;  // ICW1, OCW2 and OCW3; reads IRR or ISR
inline constexpr std::uint16_t kData = 0x21;     // OCW1: the interrupt mask register
inline constexpr std::uint8_t kMaskAll = 0xFF;   // OCW1 bit n set masks IRQ n

// ICW2 as the BIOS writes it: IRQ n raises INT 08h + n.
inline constexpr std::uint8_t kVectorBase = 0x08;
inline constexpr int kTimerLine = 0;

// OCW2 (bits 4-3 clear): R, SL and EOI in bits 7-5, a level in bits 2-0 that this one
// does not read. The only command the BIOS and the program send.
inline constexpr std::uint8_t kNonSpecificEoi = 0x20;  // the highest level in service ends
constexpr bool is_non_specific_eoi(std::uint8_t command) {
    return (command & 0xF8) == kNonSpecificEoi;
}

}  // namespace pic

// INT 08h, which the timer's IRQ 0 raises.
inline constexpr std::uint8_t kTimerVector = pic::kVectorBase + pic::kTimerLine;

// The keyboard controller's output buffer: the last scan code received (set 1: a press
// sends the key's code, its release the code with bit 7 set).
namespace keyboard {

inline constexpr std::uint16_t kData = 0x60;
inline constexpr std::uint8_t kEscape = 0x01;
inline constexpr std::uint8_t kReleased = 0x80;

}  // namespace keyboard

// The VGA at its colour addresses. An index port takes a word: its low byte selects the
// register, its high byte reaches the data port just above as the register's value.
namespace vga {

inline constexpr std::uint16_t kFirstPort = 0x3C0;
inline constexpr std::uint16_t kLastPort = 0x3DF;

inline constexpr std::uint16_t kSequencerIndex = 0x3C4;
inline constexpr std::uint16_t kSequencerData = 0x3C5;
inline constexpr std::uint8_t kMapMask = 0x02;  // bits 3-0: planes enabled for CPU writes

inline constexpr std::uint16_t kDacWriteIndex = 0x3C8;
inline constexpr std::uint16_t kDacData = 0x3C9;  // red, green, blue; then the next entry

inline constexpr std::uint16_t kGraphicsIndex = 0x3CE;
inline constexpr std::uint16_t kGraphicsData = 0x3CF;
inline constexpr std::uint8_t kReadMapSelect = 0x04;  // bits 1-0: the plane CPU reads return

inline constexpr std::uint16_t kCrtcIndex = 0x3D4;
inline constexpr std::uint16_t kCrtcData = 0x3D5;
inline constexpr std::uint8_t kStartAddressHigh = 0x0C;
inline constexpr std::uint8_t kStartAddressLow = 0x0D;

inline constexpr std::uint16_t kInputStatus1 = 0x3DA;
inline constexpr std::uint8_t kDisplayDisabled = 0x01;  // bit 0
inline constexpr std::uint8_t kVerticalRetrace = 0x08;  // bit 3

constexpr std::uint16_t index_and_value(std::uint8_t index, std::uint8_t value) {
    return static_cast<std::uint16_t>(value << 8 | index);
}
constexpr std::uint8_t map_mask_planes(std::uint8_t value) {
    return static_cast<std::uint8_t>(value & 0x0F);
}
constexpr std::uint8_t read_map(std::uint8_t value) {
    return static_cast<std::uint8_t>(value & 0x03);
}
constexpr std::uint8_t dac_component(std::uint8_t value) {  // 6 bits
    return static_cast<std::uint8_t>(value & 0x3F);
}

}  // namespace vga

// INT 10h AH = 00h: the video modes the program sets.
namespace bios {

inline constexpr std::uint8_t kModeText80x25 = 0x03;
inline constexpr std::uint8_t kMode320x200x16 = 0x0D;

}  // namespace bios

// The YM3812 at the sound card's base: A0 low is the address port (the status port on a
// read), A0 high the data port. Behind them, the registers' addresses and the fields that
// both the program writes and the synthesizer decodes; the rest of each register's
// layout is the synthesizer's register map.
namespace ym3812 {

inline constexpr std::uint16_t kAddress = 0x388;
inline constexpr std::uint16_t kData = 0x389;

// The registers of the whole chip.
inline constexpr std::uint8_t kTest = 0x01;  // bit 5, WSE, lets E0-F5 choose a waveform
inline constexpr std::uint8_t kTimer1 = 0x02;
inline constexpr std::uint8_t kTimer2 = 0x03;
inline constexpr std::uint8_t kTimerControl = 0x04;
inline constexpr std::uint8_t kCsmNoteSelect = 0x08;
inline constexpr std::uint8_t kDepthRhythm = 0xBD;
inline constexpr std::uint8_t kDeepTremolo = 0x80;  // DAM: 4.8 dB of tremolo, not 1 dB
inline constexpr std::uint8_t kDeepVibrato = 0x40;  // DVB: 14 cents of vibrato, not 7

// The operator registers: each group's base plus an operator's offset.
inline constexpr std::uint8_t kAmVibEgKsrMult = 0x20;
inline constexpr std::uint8_t kKslTotalLevel = 0x40;
inline constexpr std::uint8_t kAttackDecay = 0x60;
inline constexpr std::uint8_t kSustainRelease = 0x80;
inline constexpr std::uint8_t kWaveSelect = 0xE0;

// The channel registers: each group's base plus the channel.
inline constexpr std::uint8_t kFnumLow = 0xA0;
inline constexpr std::uint8_t kKeyOnBlockFnum = 0xB0;
inline constexpr std::uint8_t kFeedbackConnection = 0xC0;

// The offset of each channel's modulator. The 18 operators lie in three groups of six
// with gaps at 06-07 and 0E-0F, and a channel's carrier is kCarrier further on.
inline constexpr int kChannels = 9;
inline constexpr std::array<std::uint8_t, kChannels> kModulatorOffsets = {
    0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
inline constexpr std::uint8_t kCarrier = 3;

// B0 + channel holds KON in bit 5, BLOCK in bits 4-2 and the F-number's bits 9-8 in bits
// 1-0; A0 + channel holds its bits 7-0. Read as one word, B0 the high byte, the F-number
// fills the low kFnumBits with BLOCK right above them, so a carry out of the F-number
// steps the block.
inline constexpr unsigned kFnumBits = 10;
inline constexpr unsigned kBlockBits = 3;
inline constexpr std::uint8_t kKeyOn = 0x20;

}  // namespace ym3812

}  // namespace platform
