// The header's field reader, which the start-up code and the tools share.
#include "data/module_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace {

std::array<std::uint8_t, data::kPositionSpace> image{};

std::uint32_t parse(std::string_view digits) {
    image.fill(0);
    std::copy(digits.begin(), digits.end(), image.begin() + 100);
    return data::parse_hex_field(image, 100, static_cast<int>(digits.size()));
}

TEST(ParseHexField, ReadsLikeTheOriginal) {
    struct Case {
        std::string_view digits;
        std::uint32_t value;
    };
    const Case cases[] = {
        {"428F", 0x428F},
        {"09", 0x09},
        {"FF", 0xFF},
        {"00001ADF", 0x1ADF},
        {"1a", 0x3A},               // a lower-case digit ORs its 0x2A over the previous digit
        {"0 ", 0xF0},               // a space reads as 0xF0
        {"\x80", 0x50},             // bytes from 0x80 count as negative and take the digit branch
        {"FFFFFFFFF", 0xFFFFFFFF},  // the value wraps at 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.digits), c.value) << c.digits;
}

TEST(ParseHexField, PositionsWrapAt65536) {
    image.fill(0);
    image[0xFFFF] = '4';
    image[0x0000] = '2';
    EXPECT_EQ(data::parse_hex_field(image, 0xFFFF, 2), 0x42u);
}

}  // namespace
