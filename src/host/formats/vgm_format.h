// The VGM log format as vgm2wav reads it: the header's fields (offsets from the file's
// start, values little-endian) and what each command byte is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "machine/clock.h"

namespace host::vgm {

inline constexpr std::uint32_t kMagic = 0x206D6756;  // "Vgm " as a little-endian word
inline constexpr std::size_t kHeaderSize = 0x40;     // the header before version 1.50
inline constexpr std::size_t kVersionField = 0x08;
inline constexpr std::size_t kGd3OffsetField = 0x14;     // the tag's place, from the field; 0: none
inline constexpr std::size_t kTotalSamplesField = 0x18;  // how long the log plays, in waits
// From version 1.50: where the commands start, counted from the field itself.
inline constexpr std::size_t kDataOffsetField = 0x34;
inline constexpr std::uint32_t kDataOffsetVersion = 0x150;
// From version 1.51: the YM3812's clock, 0 when the log has none; bit 30 says two chips.
inline constexpr std::size_t kYm3812ClockField = 0x50;
inline constexpr std::uint32_t kYm3812ClockVersion = 0x151;
inline constexpr std::uint32_t kDualChipBit = 1u << 30;
// A PC sound card's YM3812 runs at the crystal divided by 4, as the synthesizer does; a log
// of a chip at another clock sounds at this one, every pitch scaled. Logs give whole hertz:
// 3,579,545.45 with its fraction dropped.
inline constexpr std::uint32_t kYm3812ClockHz =
    static_cast<std::uint32_t>(machine::kOscillatorHzNum / (machine::kOscillatorHzDen * 4));
static_assert(kYm3812ClockHz == 3'579'545);

inline constexpr std::uint64_t kSampleRate = 44'100;  // the log's clock of waits

// The chip's output samples, one each 288 cycles of the crystal (49,715.9 a second), from
// the log's start to log time `t`: 3,125 for every 2,772 of the log's, a rounder 49,716
// drifting 6 samples a minute from the recorder's WAV of the same run. A log's time is
// a whole 44,100th of a second, longer than a chip sample, and the clock time it stands
// for is taken at its middle: a log the recorder wrote ends within a sample of its WAV.
constexpr std::uint64_t chip_samples_at(std::uint64_t t) {
    constexpr std::uint64_t kNum = machine::kOscillatorHzNum;
    constexpr std::uint64_t kDen =
        machine::kOscillatorHzDen * machine::kCyclesPerSample * kSampleRate;
    constexpr std::uint64_t kCommon = std::gcd(kNum, kDen);
    static_assert(kNum / kCommon == 3'125 && kDen / kCommon == 2'772);
    return (2 * t + 1) * (kNum / kCommon) / (2 * (kDen / kCommon));
}

// Commands that vgm2wav acts on or must look into.
inline constexpr std::uint8_t kWriteYm3812 = 0x5A;  // register, value
inline constexpr std::uint8_t kWaitN = 0x61;        // 16-bit count of samples
inline constexpr std::uint8_t kWait735 = 0x62;      // one 60 Hz frame
inline constexpr std::uint8_t kWait882 = 0x63;      // one 50 Hz frame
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
// or at least its first kHeaderSize bytes). Throws UsageError for a file that is not VGM
// or whose data offset points into the header.
std::size_t data_start(std::span<const std::uint8_t> file);

// The track's title in the log's GD3 tag (version 1.00: its first string, UTF-16LE), as
// UTF-8; "" when there is no tag, or it is cut short.
std::string gd3_title(std::span<const std::uint8_t> file);

// The YM3812's clock in Hz that the header gives (from version 1.51), without the
// dual-chip bit; 0 when it names no YM3812.
std::uint32_t ym3812_clock(std::span<const std::uint8_t> file);

}  // namespace host::vgm
