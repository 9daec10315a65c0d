// The module format: where each part of a module lies, what the header's fields mean and
// how the start-up code reads them. The program's entry, the player, the module checker,
// the song compiler and check-module take the format from here.
//
//   position        size        content
//   0               70          header text, with five hexadecimal fields
//   70              256         order list: the pattern played at each order position
//   326             64 x R      R instrument records
//   326 + 64 x R    256 x C     a pattern each: 64 rows of C cells of 4 bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace data {

// Every position is 16 bits wide: a module lies within this many bytes from its first.
inline constexpr std::size_t kPositionSpace = 0x10000;

// The order list and the first record stand where they are whatever the header says;
// only the pattern data moves with the number of records.
inline constexpr std::size_t kHeaderSize = 70;
inline constexpr std::size_t kOrderListAt = kHeaderSize;
inline constexpr std::size_t kOrderListSize = 256;
inline constexpr std::size_t kRecordsAt = kOrderListAt + kOrderListSize;
inline constexpr std::size_t kRecordSize = 64;
// Record byte 20: the record is loaded only when it holds 2. Bytes 21 to 32 are register
// values; the player knows which register each one goes to.
inline constexpr std::size_t kRecordKind = 20;
inline constexpr std::uint8_t kLoadableKind = 2;
inline constexpr std::size_t kRowsPerPattern = 64;
// A cell's four bytes, in order. The effect byte's low nibble is the effect command; its
// high nibble is carried unread.
inline constexpr std::size_t kCellSize = 4;
inline constexpr std::size_t kCellNote = 0;
inline constexpr std::size_t kCellInstrument = 1;
inline constexpr std::size_t kCellEffect = 2;
inline constexpr std::size_t kCellParam = 3;
constexpr std::uint8_t effect_command(std::uint8_t effect_byte) {
    return static_cast<std::uint8_t>(effect_byte & 0x0Fu);
}
// The player drives the chip's nine channels: cells from the tenth on are carried in the
// rows but never played.
inline constexpr std::size_t kMaxPlayedChannels = 9;

// The header's fields that the start-up code reads; the rest of the header is carried
// unread.
struct HeaderField {
    std::size_t at;
    int digits;
    const char* name;
};
inline constexpr HeaderField kChannelField{10, 2, "channel field"};  // channels - 1
inline constexpr HeaderField kOrderField{19, 2, "order field"};      // last order position - 1
inline constexpr HeaderField kRecordField{22, 2, "record field"};    // R
inline constexpr HeaderField kRestartField{25, 2, "restart field"};  // where play goes on
inline constexpr HeaderField kDivisorField{28, 4, "divisor field"};  // the timer's divisor
inline constexpr HeaderField kReadFields[] = {kChannelField, kOrderField, kRecordField,
                                              kRestartField, kDivisorField};

// Reads `digits` bytes from `position` on, most significant first, the way the original
// does, which is forgiving of anything that is not a digit. Positions wrap at 65,536; the
// image must hold every position read.
constexpr std::uint32_t parse_hex_field(std::span<const std::uint8_t> image, std::uint16_t position,
                                        int digits) {
    std::uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const std::uint8_t b = image[static_cast<std::uint16_t>(position + i)];
        // The original compares the byte as a signed number against "9", so bytes from
        // 0x80 on take the digit branch.
        const auto d =
            static_cast<std::uint8_t>(static_cast<std::int8_t>(b) > '9' ? b - 55 : b - 48);
        value = (value << 4) | d;
    }
    return value;
}

constexpr std::uint32_t parse_hex_field(std::span<const std::uint8_t> image, HeaderField field) {
    return parse_hex_field(image, static_cast<std::uint16_t>(field.at), field.digits);
}

// Where pattern p begins, from the start of the pattern data: patterns lie 256 x C bytes
// apart with the product taken in 8 bits, so they are distinct only while p x C < 256.
constexpr std::size_t pattern_offset(std::uint8_t pattern, std::uint8_t channel_count) {
    return static_cast<std::uint8_t>(pattern * channel_count) * std::size_t{256};
}

// The header's settings as the start-up code stores them, 8-bit sums included.
struct ModuleSettings {
    std::uint8_t channel_count;  // the field + 1: FF gives 0
    std::uint8_t last_order;     // the field + 1: FF gives 0
    std::uint8_t records;        // R
    std::uint8_t restart_order;
    std::uint16_t timer_divisor;  // 0 counts as 65,536
    std::size_t pattern_data;     // where pattern 0 begins
};

// Needs the first kHeaderSize bytes of the image.
constexpr ModuleSettings read_settings(std::span<const std::uint8_t> image) {
    ModuleSettings s{};
    s.channel_count = static_cast<std::uint8_t>(parse_hex_field(image, kChannelField) + 1);
    s.last_order = static_cast<std::uint8_t>(parse_hex_field(image, kOrderField) + 1);
    s.records = static_cast<std::uint8_t>(parse_hex_field(image, kRecordField));
    s.restart_order = static_cast<std::uint8_t>(parse_hex_field(image, kRestartField));
    s.timer_divisor = static_cast<std::uint16_t>(parse_hex_field(image, kDivisorField));
    s.pattern_data = kRecordsAt + kRecordSize * s.records;
    return s;
}

}  // namespace data
