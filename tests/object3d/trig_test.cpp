// Degree lookups and the scaled product.
#include "object3d/trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using object3d::cos_deg;
using object3d::fx_mul;
using object3d::sin_deg;
using object3d::sine_table;

// floor(255 sin d°), with the exact value wherever it is rational.
int sine_rule(int d) {
    if (d % 180 == 0) return 0;
    if (d % 360 == 90) return 255;
    if (d % 360 == 270) return -255;
    if (d % 360 == 30 || d % 360 == 150) return 127;
    if (d % 360 == 210 || d % 360 == 330) return -128;
    const long double v =
        255.0L * std::sin(static_cast<long double>(d) * std::numbers::pi_v<long double> / 180.0L);
    // Every other value is irrational and far enough from a whole number that the floor of
    // the long double cannot be off.
    EXPECT_GT(std::fabs(v - std::round(v)), 1e-6L) << d;
    return static_cast<int>(std::floor(v));
}

TEST(SineTable, FollowsTheRuleAtEveryEntry) {
    for (int d = 0; d < 370; ++d)
        EXPECT_EQ(sine_table[static_cast<std::size_t>(d)], sine_rule(d)) << d;
}

TEST(SineTable, HoldsTheCheckValues) {
    const std::pair<int, int> checks[] = {
        {0, 0},      {1, 4},    {2, 8},    {3, 13},     {10, 44},    {20, 87},    {45, 180},
        {60, 220},   {80, 251}, {85, 254}, {89, 254},   {90, 255},   {91, 254},   {135, 180},
        {179, 4},    {180, 0},  {181, -5}, {225, -181}, {260, -252}, {265, -255}, {275, -255},
        {315, -181}, {359, -5}, {360, 0},  {361, 4},    {369, 39},
    };
    for (auto [d, v] : checks) EXPECT_EQ(sine_table[static_cast<std::size_t>(d)], v) << d;
    for (std::size_t d = 360; d < 370; ++d) EXPECT_EQ(sine_table[d], sine_table[d - 360]) << d;
}

TEST(SinDeg, NegativeAnglesNegateTheEntryOfTheirMagnitude) {
    const std::pair<int, int> cases[] = {
        {0, 0},   {90, 255}, {270, -255}, {30, 127}, {210, -128},
        {-1, -4}, {359, -5}, {-181, 5},   {369, 39}, {-369, -39},
    };
    for (auto [a, v] : cases) EXPECT_EQ(sin_deg(static_cast<std::int16_t>(a)), v) << a;
}

TEST(CosDeg, ReducesOnlySumsAbove360) {
    const std::pair<int, int> cases[] = {
        {0, 255},  {90, 0},     {180, -255}, {270, 0},  // 270 reads entry 360
        {271, 4},  {-90, 0},    {-91, -4},              // 271 reads entry 1; -91 is sin(-1)
        {639, 39}, {-459, -39},                         // the ends of the domain
    };
    for (auto [a, v] : cases) EXPECT_EQ(cos_deg(static_cast<std::int16_t>(a)), v) << a;
}

TEST(FxMul, RoundsTheScaledProductTowardMinusInfinity) {
    struct Case {
        int a, b, product;
    };
    // The last two: negating an operand is not negating the result.
    const Case cases[] = {
        {255, 255, 254}, {-255, 255, -255}, {-255, -255, 254}, {1, 1, 0},
        {-1, 1, -1},     {128, 2, 1},       {-128, 2, -1},     {-129, 2, -2},
        {255, -1, -1},   {-255, 4, -4},     {255, 4, 3},
    };
    for (const Case& c : cases) {
        const auto a = static_cast<std::int16_t>(c.a), b = static_cast<std::int16_t>(c.b);
        EXPECT_EQ(fx_mul(a, b), c.product) << c.a << " x " << c.b;
        EXPECT_EQ(fx_mul(b, a), c.product) << c.b << " x " << c.a;
    }
}

TEST(FxMul, EqualsTheFlooredQuotientOverSeventeenBitsOfProduct) {
    for (int a = -256; a <= 256; ++a)
        for (int b = -256; b <= 255; ++b) {
            const int p = a * b;
            if (p < -65536 || p > 65535) continue;
            const int expected = p >= 0 ? p / 256 : -((-p + 255) / 256);
            ASSERT_EQ(fx_mul(static_cast<std::int16_t>(a), static_cast<std::int16_t>(b)), expected)
                << a << " x " << b;
        }
}

TEST(FxMul, BeyondSeventeenBitsKeepsOnlyTheSecondByteAndTheSign) {
    // 256 x 256 = 0x10000: bits 8-15 are 0 and the product is positive.
    EXPECT_EQ(fx_mul(256, 256), 0);
    // -300 x 300 = -90000 = 0xFFFEA070: byte 0xA0 under a high byte of 0xFF.
    EXPECT_EQ(fx_mul(-300, 300), static_cast<std::int16_t>(0xFFA0));
}

}  // namespace
