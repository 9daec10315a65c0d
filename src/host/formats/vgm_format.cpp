#include "host/formats/vgm_format.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "host/io/errors.h"

namespace host::vgm {

std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%02llX", static_cast<unsigned long long>(value));
    return text;
}

namespace {

// The chips written by 0x51 to 0x5F, by the command's low nibble (two bytes a write: the
// register and the value, or a port's); 0xA1 to 0xAF write a second chip of each, and
// 0xA0 writes an AY8910.
constexpr std::array<std::string_view, 16> kFirstChips = {
    "",       "YM2413", "YM2612", "YM2612", "YM2151", "YM2203",  "YM2608", "YM2608",
    "YM2610", "YM2610", "YM3812", "YM3526", "Y8950",  "YMZ280B", "YMF262", "YMF262"};
constexpr std::array<std::string_view, 16> kSecondChips = {
    "AY8910",        "second YM2413",  "second YM2612", "second YM2612",
    "second YM2151", "second YM2203",  "second YM2608", "second YM2608",
    "second YM2610", "second YM2610",  "second YM3812", "second YM3526",
    "second Y8950",  "second YMZ280B", "second YMF262", "second YMF262"};
// 0xB0 to 0xBF: two bytes, a register and a value.
constexpr std::array<std::string_view, 16> kTwoByteChips = {
    "RF5C68",   "RF5C164", "PWM",     "LR35902", "2A03", "MultiPCM", "uPD7759", "OKIM6258",
    "OKIM6295", "HuC6280", "K053260", "POKEY",   "",     "SAA1099",  "ES5506",  "GA20"};
// 0xC0 to 0xC8 and 0xD0 to 0xD6: three bytes, an address (or port and register) and a value.
constexpr std::array<std::string_view, 9> kThreeByteChips = {
    "", "RF5C68", "RF5C164", "MultiPCM", "", "SCSP", "", "VSU", "X1-010"};
constexpr std::array<std::string_view, 7> kPortChips = {"YMF278B", "YMF271", "K051649", "K054539",
                                                        "C140",    "ES5503", "ES5506"};
// 0x90 to 0x95: setting up, starting and stopping the streams that feed sample chips.
constexpr std::array<std::size_t, 6> kStreamOperands = {4, 4, 5, 10, 1, 4};

}  // namespace

std::optional<CommandShape> command_shape(std::uint8_t c) {
    // Ranges the format reserves carry their operands' length in the command byte's range.
    if (c == 0x30 || c == 0x3F) return CommandShape{1, "second SN76489"};
    if (c >= 0x31 && c <= 0x3E) return CommandShape{1, ""};
    if (c >= 0x40 && c <= 0x4E) return CommandShape{2, ""};
    if (c == 0x4F || c == 0x50) return CommandShape{1, "SN76489"};
    if (c >= 0x51 && c <= 0x5F) return CommandShape{2, kFirstChips[c & 0x0F]};
    if (c == 0x68) return CommandShape{11, ""};  // a copy from a data block to a chip's RAM
    if (c >= 0x80 && c <= 0x8F) return CommandShape{0, "YM2612"};
    if (c >= 0x90 && c <= 0x95) return CommandShape{kStreamOperands[c - 0x90], "DAC streams"};
    if (c >= 0xA0 && c <= 0xAF) return CommandShape{2, kSecondChips[c & 0x0F]};
    if (c >= 0xB0 && c <= 0xBF) return CommandShape{2, kTwoByteChips[c & 0x0F]};
    if (c >= 0xC0 && c <= 0xC8) return CommandShape{3, kThreeByteChips[c - 0xC0]};
    if (c >= 0xD0 && c <= 0xD6) return CommandShape{3, kPortChips[c - 0xD0]};
    if (c >= 0xC0 && c <= 0xDF) return CommandShape{3, ""};
    if (c == 0xE0) return CommandShape{4, "YM2612"};  // a seek in the DAC's data block
    if (c == 0xE1) return CommandShape{4, "C352"};
    if (c >= 0xE2) return CommandShape{4, ""};
    return std::nullopt;
}

std::uint64_t data_start(std::span<const std::uint8_t> file) {
    if (file.size() < kHeaderSize)
        throw UsageError("not a VGM file: " + std::to_string(file.size()) +
                         " bytes, shorter than its header (" + hex(kHeaderSize) + ")");
    if (u32(file, 0) != kMagic) throw UsageError("not a VGM file (no \"Vgm \" at offset 0)");
    const std::uint32_t version = u32(file, kVersionField);
    const std::uint32_t offset = u32(file, kDataOffsetField);
    // Before version 1.50 the field did not exist and the data follows the header.
    if (version < kDataOffsetVersion || offset == 0) return kHeaderSize;
    const std::uint64_t start = kDataOffsetField + std::uint64_t{offset};
    if (start < kHeaderSize)
        throw UsageError("bad data offset " + hex(offset) + " (header field " +
                         hex(kDataOffsetField) + "): it points into the header");
    return start;
}

namespace {

// The header's clock field, dual-chip bit and all; 0 when the header has none.
std::uint32_t clock_field(std::span<const std::uint8_t> file) {
    // A shorter header ends where the data starts; the fields it leaves out are 0.
    const auto header_end =
        static_cast<std::size_t>(std::min<std::uint64_t>(data_start(file), file.size()));
    if (u32(file, kVersionField) < kYm3812ClockVersion || kYm3812ClockField + 4 > header_end)
        return 0;
    return u32(file, kYm3812ClockField);
}

}  // namespace

std::uint32_t ym3812_clock(std::span<const std::uint8_t> file) {
    return clock_field(file) & ~kDualChipBit;
}

unsigned ym3812_count(std::span<const std::uint8_t> file) {
    const std::uint32_t field = clock_field(file);
    if ((field & ~kDualChipBit) == 0) return 0;
    return (field & kDualChipBit) != 0 ? 2 : 1;
}

}  // namespace host::vgm
