// How the readers of a user's text take it: a byte-order mark at its start is no part of
// it (some editors write one), and a character outside ASCII, in UTF-8, is one character,
// named and counted as one, as the user's editor shows it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "data/describe_byte.h"

namespace data {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

inline std::string_view without_byte_order_mark(std::string_view text) {
    return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

// The character at the start of `text` (which is not empty): its bytes, and whether they
// are one character of UTF-8. A byte that begins none is a character of its own.
struct TextChar {
    std::string_view bytes;
    bool utf8;
};

inline TextChar next_char(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    // RFC 3629: the lead byte gives the length; overlong forms, surrogates and code points
    // past U+10FFFF are not UTF-8, which the narrower second bytes rule out.
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead < 0x80) return {text.substr(0, 1), true};
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    if (length == 0 || text.size() < length) return {text.substr(0, 1), false};
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t b = byte(i);
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF))
            return {text.substr(0, 1), false};
    }
    return {text.substr(0, length), true};
}

// "'a'", "byte 0x09", or for a character outside ASCII "'é' (U+00E9)".
inline std::string describe_char(const TextChar& c) {
    if (c.bytes.size() == 1) return describe_byte(static_cast<std::uint8_t>(c.bytes[0]));
    std::uint32_t code = static_cast<std::uint8_t>(c.bytes[0]) & (0xFFu >> (c.bytes.size() + 1));
    for (std::size_t i = 1; i < c.bytes.size(); ++i)
        code = code << 6 | (static_cast<std::uint8_t>(c.bytes[i]) & 0x3Fu);
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
    return "'" + std::string(c.bytes) + "' (" + name + ")";
}

}  // namespace data
