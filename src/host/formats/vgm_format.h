// The VGM log format as vgm2wav reads it and the recorder writes it: the header's fields
// and what each command byte is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "machine/clock.h"

namespace host::vgm {

// The header's fields, as offsets from the file's start; values are little-endian, and
// an offset field counts from the field's own place.
//   0x00 "Vgm "          0x04 end of file      0x08 version        0x14 GD3 tag
//   0x18 total samples   0x1C loop start       0x20 loop samples   0x34 data start (1.50)
//   0x50 YM3812 clock, bit 30 for two chips (1.51)
inline constexpr std::uint32_t kMagic = 0x206D6756;  // "Vgm " as a little-endian word
inline constexpr std::size_t kEofOffsetField = 0x04;
inline constexpr std::size_t kVersionField = 0x08;
inline constexpr std::size_t kGd3OffsetField = 0x14;
inline constexpr std::size_t kTotalSamplesField = 0x18;  // how long the log plays, in waits
inline constexpr std::size_t kLoopOffsetField = 0x1C;
inline constexpr std::size_t kLoopSamplesField = 0x20;
inline constexpr std::size_t kDataOffsetField = 0x34;
inline constexpr std::uint32_t kDataOffsetVersion = 0x150;
inline constexpr std::size_t kYm3812ClockField = 0x50;
inline constexpr std::uint32_t kYm3812ClockVersion = 0x151;
// A log before version 1.50 has this much header; a 1.51 log as we write it, the whole
// header of its version.
inline constexpr std::size_t kHeaderSize = 0x40;
inline constexpr std::size_t kHeaderSize151 = 0x80;
inline constexpr std::uint32_t kDualChipBit = 1u << 30;
// A PC sound card's YM3812 runs at the crystal divided by 4, as the synthesizer does; a log
// of a chip at another clock sounds at this one, every pitch scaled. Logs give whole hertz:
// 3,579,545.45 with its fraction dropped.
inline constexpr std::uint32_t kYm3812ClockHz =
    static_cast<std::uint32_t>(machine::kOscillatorHzNum / (machine::kOscillatorHzDen * 4));
static_assert(kYm3812ClockHz == 3'579'545);

inline constexpr std::uint64_t kSampleRate = 44'100;  // the log's clock of waits

inline constexpr std::uint32_t kGd3Magic = 0x20336447;  // "Gd3 " as a little-endian word

// The chip's output samples, one each 288 cycles of the crystal (49,715.9 a second), from
// the log's start to log time `t`: 3,125 for every 2,772 of the log's, a rounder 49,716
// drifting 6 samples a minute from the recorder's WAV of the same run. A log's time is
// a whole 44,100th of a second, longer than a chip sample, and the clock time it stands
// for is taken at its middle: a log the recorder wrote ends within a sample of its WAV.
// The ratio in lowest terms, of the crystal's rate over 288 cycles to the log's clock.
inline constexpr std::uint64_t kCrystalPerLogSample =
    machine::kOscillatorHzDen * machine::kCyclesPerSample * kSampleRate;
inline constexpr std::uint64_t kChipSamplesNum =
    machine::kOscillatorHzNum / std::gcd(machine::kOscillatorHzNum, kCrystalPerLogSample);
inline constexpr std::uint64_t kChipSamplesDen =
    kCrystalPerLogSample / std::gcd(machine::kOscillatorHzNum, kCrystalPerLogSample);
static_assert(kChipSamplesNum == 3'125 && kChipSamplesDen == 2'772);
// The longest log time chip_samples_at takes, (2t + 1) x 3,125 within 64 bits: some 2,100
// years, past any length a player is asked to make.
inline constexpr std::uint64_t kMaxLogTime =
    (std::numeric_limits<std::uint64_t>::max() / kChipSamplesNum - 1) / 2;
constexpr std::uint64_t chip_samples_at(std::uint64_t t) {
    return (2 * t + 1) * kChipSamplesNum / (2 * kChipSamplesDen);
}

// Commands that vgm2wav acts on or must look into.
inline constexpr std::uint8_t kWriteYm3812 = 0x5A;        // register, value
inline constexpr std::uint8_t kWriteSecondYm3812 = 0xAA;  // the same, of a log of two
inline constexpr std::uint8_t kWaitN = 0x61;              // 16-bit count of samples
inline constexpr std::uint8_t kWait735 = 0x62;            // one 60 Hz frame
inline constexpr std::uint8_t kWait882 = 0x63;            // one 50 Hz frame
inline constexpr std::uint8_t kEnd = 0x66;
inline constexpr std::uint8_t kDataBlock = 0x67;     // 0x66, type, 32-bit size, the data
inline constexpr std::uint8_t kWaitShort = 0x70;     // 0x70 + n waits n + 1 samples
inline constexpr std::uint8_t kDacWriteWait = 0x80;  // 0x80 + n: a YM2612 DAC byte, n samples

// A byte or an offset as errors show it: 0x06, 0x1A4.
std::string hex(std::uint64_t value);

inline std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// A command other than the waits, the end and the data block: its operand bytes, and the
// chip it drives, or "" for one known only by its byte (reserved, or named for a product).
struct CommandShape {
    std::size_t operands;
    std::string_view chip;
};
std::optional<CommandShape> command_shape(std::uint8_t command);

// Where the commands start, read from the header at the start of `file` (the whole file
// or at least its first kHeaderSize bytes), in 64 bits: the field may point past the end
// of the file, and past what a 32-bit size_t holds. Throws UsageError for a file that is
// not VGM or whose data offset points into the header.
std::uint64_t data_start(std::span<const std::uint8_t> file);

// The YM3812's clock in Hz that the header gives (from version 1.51), without the
// dual-chip bit; 0 when it names no YM3812.
std::uint32_t ym3812_clock(std::span<const std::uint8_t> file);
// How many YM3812s the header names: 0, 1, or 2 with the dual-chip bit.
unsigned ym3812_count(std::span<const std::uint8_t> file);

}  // namespace host::vgm
