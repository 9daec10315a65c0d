// How the checkers name a byte in their errors: as the character it is, where it prints.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace data {

inline std::string describe_byte(std::uint8_t b) {
    char text[16];
    if (b >= 0x20 && b < 0x7F)
        std::snprintf(text, sizeof text, "'%c'", static_cast<char>(b));
    else
        std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned>(b));
    return text;
}

}  // namespace data
