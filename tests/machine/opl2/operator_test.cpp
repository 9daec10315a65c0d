// The ROM tables, the waveform lookup, the noise generator and the DAC, against the
// chip's check values.
#include "machine/opl2/operator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "chip.h"
#include "machine/opl2/rhythm.h"
#include "machine/opl2/synth.h"
#include "machine/opl2/tables.h"

namespace {

using namespace machine::opl2;

TEST(Tables, LogSinRomMatchesItsFormulaAndCheckValues) {
    for (int i = 0; i < 256; ++i) {
        const double value = -std::log2(std::sin((i + 0.5) * std::numbers::pi / 512)) * 256;
        EXPECT_EQ(kLogSin[i], std::lround(value)) << i;
    }
    EXPECT_EQ(kLogSin[0], 2137);
    EXPECT_EQ(kLogSin[1], 1731);
    EXPECT_EQ(kLogSin[2], 0x607);
    EXPECT_EQ(kLogSin[3], 0x58B);
    EXPECT_EQ(kLogSin[64], 0x160);
    EXPECT_EQ(kLogSin[128], 0x07F);
    EXPECT_EQ(kLogSin[192], 0x01D);
    EXPECT_EQ(kLogSin[255], 0);
}

TEST(Tables, ExpRomMatchesItsFormulaAndCheckValues) {
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(kExp[i], std::lround(1024 * std::exp2((255 - i) / 256.0))) << i;
    EXPECT_EQ(kExp[0], 2042);
    EXPECT_EQ(kExp[1], 0x7F5);
    EXPECT_EQ(kExp[2], 0x7EF);
    EXPECT_EQ(kExp[128], 0x5A4);
    EXPECT_EQ(kExp[254], 0x403);
    EXPECT_EQ(kExp[255], 1024);
}

struct OutputCase {
    unsigned waveform, phase, attenuation;
    int out;
};

TEST(Operator, OutputMatchesCheckValues) {
    const OutputCase cases[] = {
        {0, 0, 0, 12},      {0, 1, 0, 37},      {0, 128, 0, 2896},  {0, 255, 0, 4084},
        {0, 384, 0, 2880},  {0, 512, 0, -13},   {0, 640, 0, -2897}, {0, 768, 0, -4085},
        {0, 640, 511, -1},  {0, 256, 0, 4084},  {0, 256, 4, 3746},  {0, 256, 32, 2042},
        {0, 256, 64, 1021}, {0, 256, 128, 255}, {0, 256, 255, 16},  {0, 256, 383, 1},
        {0, 256, 384, 0},   {1, 640, 0, 0},     {2, 640, 0, 2896},  {3, 300, 0, 0},
        {3, 200, 0, 3848},  {1, 640, 511, 0},   {3, 300, 511, 0},
    };
    for (const OutputCase& c : cases)
        EXPECT_EQ(operator_output(c.waveform, c.phase, c.attenuation), c.out)
            << "waveform " << c.waveform << " phase " << c.phase << " attenuation "
            << c.attenuation;
}

TEST(Operator, PhaseWrapsModuloTheCycle) {
    // A modulation that takes the phase below zero lands in the negative half.
    EXPECT_EQ(operator_output(0, static_cast<unsigned>(-256), 0), -4085);
    EXPECT_EQ(operator_output(0, 1024 + 256, 0), 4084);
}

TEST(Dac, ClampsAndDropsTheLowBitsTheExponentCannotCarry) {
    const std::pair<int, int> cases[] = {
        {513, 512},     {1023, 1022}, {1027, 1024},   {4095, 4088},     {32767, 32704},
        {40000, 32704}, {-513, -514}, {-1025, -1028}, {-16385, -16448}, {-40000, -32768},
        {511, 511},     {-512, -512}, {0, 0},         {-1, -1},
    };
    for (const auto& [sum, out] : cases) EXPECT_EQ(Synth::dac_output(sum), out) << sum;
}

TEST(Noise, TheRegisterStartsFromItsResetValueAndShiftsEighteenTimesAPass) {
    NoiseGenerator noise;
    EXPECT_EQ(noise.state(), 0x7D2DD6u);
    opl2_test::NoiseModel reference = opl2_test::NoiseModel::at_reset();
    for (int pass = 0; pass < 5000; ++pass) {
        ASSERT_EQ(noise.state(), reference.state) << pass;
        noise.end_sample();
        reference.pass();
    }
}

TEST(Rhythm, PhasesFollowTheHiHatAndCymbalBits) {
    // All of the deciding bits clear: the lower half. The hi-hat follows its noise bit.
    EXPECT_EQ(hi_hat_phase(0, 0, false), 0x34);
    EXPECT_EQ(hi_hat_phase(0, 0, true), 0xD0);
    EXPECT_EQ(cymbal_phase(0, 0), 256);
    // Hi-hat bit 2 alone picks the upper half.
    EXPECT_EQ(hi_hat_phase(1 << 2, 0, false), 512 + 0xD0);
    EXPECT_EQ(hi_hat_phase(1 << 2, 0, true), 512 + 0x34);
    EXPECT_EQ(cymbal_phase(1 << 2, 0), 512 + 256);
    // Hi-hat bit 3 counts only where it differs from cymbal bit 5.
    EXPECT_EQ(cymbal_phase(1 << 3, 1 << 5), 512 + 256);  // via t3 xor t5
    EXPECT_EQ(cymbal_phase((1 << 3) | (1 << 2) | (1 << 7), 0), 512 + 256);
    EXPECT_EQ(cymbal_phase(1 << 3 | 1 << 8, 1 << 5 | 1 << 3), 256);
    // The snare drum follows hi-hat bit 8 and its noise bit.
    EXPECT_EQ(snare_phase(1 << 8, false), 512 + 256);
    EXPECT_EQ(snare_phase(1 << 8, true), 512);
    EXPECT_EQ(snare_phase(0, true), 256);
    EXPECT_EQ(snare_phase(0, false), 0);
    // Slot 13 at 0x084 with its noise bit set: the cymbal operator's 0x33E (bits 3 and 5
    // set) gives the upper half, 0x340 the lower.
    EXPECT_EQ(hi_hat_phase(0x084, 0x33E, true), 0x234);
    EXPECT_EQ(hi_hat_phase(0x084, 0x340, true), 0x0D0);
}

}  // namespace
