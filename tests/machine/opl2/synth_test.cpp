// The synthesizer measured from what it plays, driven by small register sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <string>

#include "chip.h"

namespace {

using opl2_test::Chip;
using opl2_test::decibels;
using opl2_test::kSampleRate;

TEST(Synth, ResetChipIsSilentAndReadsSix) {
    Chip chip;
    EXPECT_EQ(chip.synth.status(), 0x06);
    EXPECT_EQ(opl2_test::peak(chip.run(5000)), 0);
}

struct PitchCase {
    std::uint16_t fnum;
    std::uint8_t block, mult;
};

TEST(Synth, NotePitchFollowsFnumberBlockAndMultiplier) {
    const PitchCase cases[] = {{580, 4, 1}, {345, 3, 1},  {1023, 2, 1}, {580, 4, 0},
                               {290, 5, 2}, {600, 1, 10}, {100, 0, 15}, {700, 6, 1}};
    constexpr double kFactor[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
    for (const PitchCase& c : cases) {
        Chip chip;
        chip.carrier_tone(0, c.fnum, c.block, c.mult);
        const double expected =
            c.fnum * std::exp2(c.block) * kFactor[c.mult] * kSampleRate / (1 << 20);
        const double measured = opl2_test::frequency(chip.run(49716));
        EXPECT_NEAR(measured / expected, 1.0, 0.001)
            << "F " << c.fnum << " block " << int(c.block) << " MULT " << int(c.mult);
    }
}

TEST(Synth, KeyOnSoundsFromTheNextSampleAtOneIncrement) {
    Chip chip;
    chip.carrier_tone(0, 580, 4);  // increment 4640: phase 9 after one step
    const auto out = chip.run(3);
    // The key-on sample still uses the silent envelope; the carrier is left out.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], machine::opl2::operator_output(0, 4640 >> 9, 0));
    EXPECT_EQ(out[2], machine::opl2::operator_output(0, 2 * 4640 >> 9, 0));
}

TEST(Synth, TotalLevelAttenuatesThreeQuartersOfADecibelAStep) {
    Chip reference;
    reference.carrier_tone(0, 512, 4);
    const double full = opl2_test::rms(reference.run(20000));
    for (const std::uint8_t level : std::to_array<std::uint8_t>({1, 4, 8, 16, 24, 32})) {
        Chip chip;
        chip.carrier_tone(0, 512, 4, 1, level);
        const double attenuated = opl2_test::rms(chip.run(20000));
        EXPECT_NEAR(decibels(full / attenuated), 0.75 * level, 0.1) << "TL " << int(level);
    }
}

TEST(Synth, KeyScaleLevelAttenuatesByBlock) {
    // At F = 1023 the base rises 8 a block (0.75 dB units at 6 dB/octave); KSL 1 and 2
    // take a half and a quarter of it.
    constexpr double kBase[8] = {0, 8, 16, 24, 32, 40, 48, 56};
    constexpr double kDbPerBase[4] = {0, 0.375, 0.1875, 0.75};
    for (std::uint8_t block = 0; block < 8; ++block) {
        Chip plain;
        plain.carrier_tone(0, 1023, block);
        const double full = opl2_test::rms(plain.run(20000));
        for (std::uint8_t ksl = 1; ksl < 4; ++ksl) {
            Chip chip;
            chip.carrier_tone(0, 1023, block, 1, static_cast<std::uint8_t>(ksl << 6));
            const double scaled = opl2_test::rms(chip.run(20000));
            // Quiet tones are coarsely quantised: allow for it.
            const double expected = kBase[block] * kDbPerBase[ksl];
            EXPECT_NEAR(decibels(full / scaled), expected, 0.1 + expected / 200)
                << "block " << int(block) << " KSL " << int(ksl);
        }
    }
}

// A self-modulated sine computed in floating point: each sample's phase is pushed on by
// the sum of the last two outputs, scaled down by 2^(9 - feedback) in 1/1024 cycles.
std::vector<double> feedback_reference(std::uint32_t increment, int feedback, std::size_t n) {
    std::vector<double> out(n, 0.0);
    double previous[2] = {0, 0};
    std::uint32_t accumulator = 0;
    for (std::size_t i = 1; i < n; ++i) {
        accumulator = (accumulator + increment) & 0x7FFFF;
        const double push =
            feedback == 0 ? 0 : std::floor((previous[0] + previous[1]) / std::exp2(9 - feedback));
        const double phase = (accumulator >> 9) + push + 0.5;
        out[i] = 4084 * std::sin(2 * std::numbers::pi * phase / 1024);
        previous[1] = previous[0];
        previous[0] = std::round(out[i]);
    }
    return out;
}

double signal_to_error(std::span<const std::int16_t> measured, std::span<const double> reference) {
    double signal = 0, error = 0;
    for (std::size_t i = 0; i < measured.size(); ++i) {
        signal += reference[i] * reference[i];
        error += (measured[i] - reference[i]) * (measured[i] - reference[i]);
    }
    return 10 * std::log10(signal / error);
}

TEST(Synth, FeedbackPushesThePhaseByTheLastTwoOutputs) {
    // Up to FB 5 a floating-point self-modulated sine follows the chip closely; beyond,
    // the swing of 2 and 4 cycles makes any rounding difference grow.
    const double kAtLeast[6] = {50, 50, 50, 50, 45, 28};
    for (int feedback = 0; feedback <= 5; ++feedback) {
        Chip chip;
        chip.modulator_tone(3, 580, 4, static_cast<std::uint8_t>(feedback));
        const auto out = chip.run(4000);
        const auto reference = feedback_reference(4640, feedback, out.size());
        EXPECT_GT(signal_to_error(out, reference), kAtLeast[feedback]) << "FB " << feedback;
    }
}

TEST(Synth, FeedbackFollowsTheChipsIntegerRecurrenceAtEveryLevel) {
    // out[n] = lookup(phase[n] + ((out[n-1] + out[n-2]) >> (9 - FB))), with the one's
    // complement negatives and the floor of the arithmetic shift.
    for (int feedback = 0; feedback <= 7; ++feedback) {
        Chip chip;
        chip.modulator_tone(3, 580, 4, static_cast<std::uint8_t>(feedback));
        const auto out = chip.run(3000);
        int previous[2] = {0, 0};
        int mismatches = 0;
        for (std::size_t n = 1; n < out.size(); ++n) {
            const int push = feedback == 0 ? 0 : (previous[0] + previous[1]) >> (9 - feedback);
            const auto phase =
                static_cast<unsigned>(static_cast<int>((n * 4640 & 0x7FFFF) >> 9) + push);
            const int value = machine::opl2::operator_output(0, phase, 0);
            previous[1] = previous[0];
            previous[0] = value;
            if (out[n] != machine::opl2::Synth::dac_output(value)) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << "FB " << feedback;
    }
}

int negative_samples(Chip& chip) {
    int count = 0;
    for (const std::int16_t s : chip.run(2000)) count += s < 0;
    return count;
}

// Channel 3's carrier, frequency-modulated by a modulator that never attacks.
void sine_carrier(Chip& chip) {
    chip.write(0x28, 0x20);
    chip.write(0x48, 0x3F);
    chip.write(0x2B, 0x21);
    chip.write(0x4B, 0x00);
    chip.write(0x6B, 0xF0);
    chip.key_on(3, 580, 4);
}

TEST(Synth, WaveformSelectGatesTheWritesNotTheOutput) {
    Chip early;  // E0 written before WSE is set: lost
    early.write(0xEB, 0x01);
    early.write(0x01, 0x20);
    sine_carrier(early);
    EXPECT_GT(negative_samples(early), 500);

    Chip late;  // WSE set, E0 written, WSE cleared: the half sine stays
    late.write(0x01, 0x20);
    late.write(0xEB, 0x01);
    late.write(0x01, 0x00);
    sine_carrier(late);
    EXPECT_EQ(negative_samples(late), 0);

    Chip never;  // WSE never set
    never.write(0xEB, 0x01);
    sine_carrier(never);
    EXPECT_GT(negative_samples(never), 500);

    Chip again;  // the same value written again once WSE is set takes effect
    again.write(0xEB, 0x01);
    again.write(0x01, 0x20);
    again.write(0xEB, 0x01);
    sine_carrier(again);
    EXPECT_EQ(negative_samples(again), 0);
}

// Level in dB of each run of 64 samples (one tremolo step, one cycle of the tone).
std::vector<double> window_levels(std::span<const std::int16_t> out, std::size_t window) {
    std::vector<double> levels;
    for (std::size_t at = window; at + window <= out.size(); at += window)
        levels.push_back(decibels(opl2_test::rms(out.subspan(at, window))));
    return levels;
}

TEST(Synth, TremoloDepthsAreOneAndFourPointEightDecibels) {
    const std::pair<std::uint8_t, double> depths[] = {{0x00, 6 * 0.1875}, {0x80, 26 * 0.1875}};
    for (const auto& [bd, depth] : depths) {
        Chip chip;
        chip.write(0xBD, bd);
        chip.write(0x2B, 0xA1);        // AM on
        chip.carrier_tone(3, 512, 5);  // one cycle every 64 samples
        chip.write(0x2B, 0xA1);
        const auto out = chip.run(13440 * 2);
        const auto levels = window_levels(out, 64);
        const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
        EXPECT_NEAR(*high - *low, depth, 0.1) << "DAM " << (bd >> 7);
        // A 210-step triangle at 64 samples a step: loudest every 13,440 samples.
        const auto first = std::max_element(levels.begin(), levels.begin() + 210);
        EXPECT_NEAR(levels[static_cast<std::size_t>(first - levels.begin()) + 210], *first, 0.01);
    }
}

TEST(Synth, ATremoloStepActsFromPassSixtyFourKPlusOne) {
    // The position in force for pass p is floor((p - 1) / 64) mod 210, 209 for pass 0; its
    // triangle t adds t >> 2 (deep) or t >> 4. So the first step of the deep tremolo is
    // heard at sample 4 x 64 + 1, of the shallow one at 16 x 64 + 1, and channel 6's
    // carrier (slot 15) a sample after its pass.
    struct Case {
        std::uint8_t bd;
        int channel;
        std::size_t first_change;
    };
    const Case cases[] = {{0x80, 0, 257}, {0x80, 6, 258}, {0x00, 0, 1025}, {0x00, 6, 1026}};
    for (const Case& c : cases) {
        const auto carrier = static_cast<std::uint8_t>(Chip::modulator(c.channel) + 3);
        const auto play = [&](bool am) {
            Chip chip;
            chip.write(0xBD, c.bd);
            chip.carrier_tone(c.channel, 580, 4);  // keyed at pass 0
            chip.write(static_cast<std::uint8_t>(0x20 + carrier), am ? 0xA1 : 0x21);
            return chip.run(13440 + 1200);  // past the position's wrap at pass 13,441
        };
        const auto with = play(true);
        const auto without = play(false);
        const std::string what =
            "DAM " + std::to_string(c.bd >> 7) + ", channel " + std::to_string(c.channel);
        EXPECT_EQ(opl2_test::first_difference(with, without), c.first_change) << what;

        // Every later step too: each sample is the carrier at its pass's position.
        const std::size_t late = c.channel >= 6 ? 1 : 0;
        std::vector<std::int16_t> expected(late + 1, 0);
        for (std::size_t pass = 1; pass + late < with.size(); ++pass) {
            const std::size_t q = (pass - 1) / 64 % 210;
            const auto t = static_cast<unsigned>(q < 105 ? q : 210 - q);
            const auto phase = static_cast<unsigned>((pass * 4640 & 0x7FFFF) >> 9);
            expected.push_back(machine::opl2::Synth::dac_output(
                machine::opl2::operator_output(0, phase, t >> (c.bd ? 2 : 4))));
        }
        EXPECT_EQ(opl2_test::first_difference(with, expected), with.size()) << what;
    }
}

TEST(Synth, VibratoStepsTheFnumberByItsTopBits) {
    // F = 512 (top bits 4): deep steps of 2 and 4, shallow ones of 1 and 2, every 1024
    // samples.
    const std::pair<std::uint8_t, std::array<int, 8>> depths[] = {
        {0x40, {0, 2, 4, 2, 0, -2, -4, -2}}, {0x00, {0, 1, 2, 1, 0, -1, -2, -1}}};
    for (const auto& [bd, offsets] : depths) {
        Chip chip;
        chip.write(0xBD, bd);
        chip.carrier_tone(3, 512, 7);
        chip.write(0x2B, 0x61);  // vibrato on
        const auto out = chip.run(8 * 1024);
        const double base = 512.0 * 128 * kSampleRate / (1 << 20);
        for (int position = 0; position < 8; ++position) {
            const auto window =
                std::span(out).subspan(static_cast<std::size_t>(position) * 1024 + 1, 1022);
            EXPECT_NEAR(opl2_test::frequency(window) / base, (512.0 + offsets[position]) / 512,
                        0.0005)
                << "DVB " << (bd >> 6) << " position " << position;
        }
    }
}

TEST(Synth, NineFullLevelChannelsClipInsteadOfWrapping) {
    Chip chip;
    for (int channel = 0; channel < 9; ++channel) {
        // Both operators heard, at full level, with instant attacks.
        for (const int op : {0, 3}) {
            const auto offset = static_cast<std::uint8_t>(Chip::modulator(channel) + op);
            chip.write(static_cast<std::uint8_t>(0x20 + offset), 0x21);
            chip.write(static_cast<std::uint8_t>(0x60 + offset), 0xF0);
        }
        chip.write(static_cast<std::uint8_t>(0xC0 + channel), 0x01);
        chip.key_on(channel, 512, 4);
    }
    const auto out = chip.run(4000);
    Chip single;
    single.carrier_tone(3, 512, 4);
    const auto one = single.run(4000);
    int clipped = 0;
    for (std::size_t n = 100; n < out.size(); ++n) {
        if (std::abs(one[n]) < 400) continue;
        EXPECT_EQ(out[n] > 0, one[n] > 0) << n;
        if (std::abs(one[n]) > 2000) {
            EXPECT_TRUE(out[n] == 32704 || out[n] == -32768) << n << ": " << out[n];
            ++clipped;
        }
    }
    EXPECT_GT(clipped, 1000);
}

TEST(Synth, ReleasedOperatorsLeaveExactSilence) {
    Chip chip;
    chip.carrier_tone(3, 580, 4);
    chip.write(0x8B, 0x0F);  // release rate 15
    chip.skip(1000);
    chip.key_off(3, 580, 4);
    chip.skip(200);
    // The negative halves of a silent operator would be -1s: none reach the output.
    EXPECT_EQ(opl2_test::peak(chip.run(5000)), 0);
}

// The phase output of an operator keyed at sample `keyed` with increment 4640 (F 580,
// block 4, MULT 1), at sample n: negative in the second half of the cycle.
bool negative_half(long n, long keyed) {
    return ((((n - keyed) * 4640) & 0x7FFFF) >> 9 & 512) != 0;
}

TEST(Synth, AMutedOperatorIsHeardOnlyInThePassThatTakesItsKeyOn) {
    // Released to silence, an operator adds nothing, not even the -1 of a negative half,
    // except in the pass that takes its key-on, which plays its old phase and level: 0 or
    // -1. Placed just in time for the carriers, the key-on reaches channels 0-2's
    // modulators a pass later, and in the carrier's pass they are still muted.
    struct Case {
        int channel;
        bool modulator, negative;
        std::size_t key_on_pass;  // counted from the pass the key-on was written before
        int value;
    };
    const Case cases[] = {
        {0, false, false, 0, 0}, {0, false, true, 0, -1}, {0, true, false, 1, 0},
        {0, true, true, 1, -1},  {3, false, false, 0, 0}, {3, false, true, 0, -1},
        {3, true, false, 0, 0},  {3, true, true, 0, -1},
    };
    for (const Case& c : cases) {
        // The operator took its first key-on in pass `lead` too; find a key-on sample whose
        // own pass falls in the half wanted.
        const auto lead = static_cast<long>(c.key_on_pass);
        long at = 3000;
        while (negative_half(at + lead, lead) != c.negative) ++at;
        Chip chip;
        if (c.modulator)
            chip.modulator_tone(c.channel, 580, 4, 0);
        else
            chip.carrier_tone(c.channel, 580, 4);
        const int offset = Chip::modulator(c.channel) + (c.modulator ? 0 : 3);
        chip.write(static_cast<std::uint8_t>(0x80 + offset), 0x0F);  // release rate 15
        chip.skip(500);
        chip.key_off(c.channel, 580, 4);
        chip.skip(static_cast<std::size_t>(at - 500));
        chip.key_on(c.channel, 580, 4);
        const auto out = chip.run(c.key_on_pass + 2);
        const std::string what = "channel " + std::to_string(c.channel) +
                                 (c.modulator ? " modulator, " : " carrier, ") +
                                 (c.negative ? "negative half" : "positive half");
        for (std::size_t i = 0; i < c.key_on_pass; ++i) EXPECT_EQ(out[i], 0) << what;
        EXPECT_EQ(out[c.key_on_pass], c.value) << what;
        EXPECT_EQ(out[c.key_on_pass + 1], machine::opl2::operator_output(0, 4640 >> 9, 0)) << what;
    }
}

TEST(Synth, ChannelAddressesNineToBAndEToFAnswerForTheFirstChannels) {
    // The decoder takes low nibbles 9-B as channels 0-2 and E-F as channels 0-1.
    const std::pair<std::uint8_t, int> aliases[] = {{0x09, 0}, {0x0A, 1}, {0x0B, 2},
                                                    {0x0E, 0}, {0x0F, 1}, {0x0C, -1}};
    for (const auto& [nibble, channel] : aliases) {
        // Three tones set up, their keys raised and lowered within one sample: unheard.
        Chip chip;
        for (int c = 0; c < 3; ++c) {
            chip.carrier_tone(c, 580, 4);
            chip.key_off(c, 580, 4);
        }
        chip.write(static_cast<std::uint8_t>(0xA0 | nibble), 0x44);
        chip.write(static_cast<std::uint8_t>(0xB0 | nibble), 0x32);
        chip.skip(100);
        for (int c = 0; c < 3; ++c) {
            // A channel sounds if silencing its carrier changes the output.
            const int carrier = Chip::modulator(c) + 3;
            Chip probe = chip;
            probe.write(static_cast<std::uint8_t>(0x40 + carrier), 0x3F);
            const bool sounding = probe.run(200) != chip.run(200);
            EXPECT_EQ(sounding, c == channel) << "nibble " << int(nibble) << " channel " << c;
        }
    }
}

TEST(Synth, ChannelsSixToEightReachTheOutputASampleLate) {
    for (int channel = 0; channel < 9; ++channel) {
        Chip chip;
        chip.carrier_tone(channel, 580, 4);
        const auto out = chip.run(4);
        const std::size_t first = out[1] != 0 ? 1 : out[2] != 0 ? 2 : 3;
        EXPECT_EQ(first, channel >= 6 ? 2u : 1u) << "channel " << channel;
    }
}

TEST(Synth, WritesKnownBySampleReachTheFirstThreeModulatorsASampleLate) {
    // Placed just in time for the carriers, a key-on misses the turns of channels 0-2's
    // modulators in that pass.
    for (int channel = 0; channel < 6; ++channel) {
        Chip chip;
        chip.modulator_tone(channel, 580, 4, 0);
        const auto out = chip.run(4);
        const std::size_t first = out[1] != 0 ? 1 : out[2] != 0 ? 2 : 3;
        EXPECT_EQ(first, channel <= 2 ? 2u : 1u) << "channel " << channel;
    }
}

// The first sample, counted from the pass the write fell in, that differs from a twin
// chip that did not get the write.
template <typename Setup>
int first_effect(Setup setup, std::uint8_t reg, std::uint8_t value, unsigned clock) {
    Chip chip, twin;
    setup(chip);
    setup(twin);
    chip.skip(3000);
    twin.skip(3000);
    chip.synth.write(reg, value, clock);
    const auto a = chip.run(8);
    const auto b = twin.run(8);
    for (int i = 0; i < 8; ++i)
        if (a[static_cast<std::size_t>(i)] != b[static_cast<std::size_t>(i)]) return i;
    return -1;
}

struct TimingCase {
    const char* what;
    int channel;
    bool modulator_heard;
    std::uint8_t reg, value;
    unsigned clock;
    int first_sample;
};

TEST(Synth, WritesReachEachSlotAtItsTurnInThePass) {
    // A new level shows in the pass that uses it; a new F-number one sample after.
    const TimingCase cases[] = {
        {"TL, slot 9 in time", 3, false, 0x4B, 0x10, 25, 1},
        {"TL, slot 9 late", 3, false, 0x4B, 0x10, 26, 2},
        {"TL, slot 3 in time", 0, false, 0x43, 0x10, 1, 1},
        {"TL, slot 3 late", 0, false, 0x43, 0x10, 2, 2},
        {"TL, slot 0 in time", 0, true, 0x40, 0x10, 61, 2},
        {"TL, slot 0 late", 0, true, 0x40, 0x10, 62, 3},
        {"F-number, channel 5 in time", 5, false, 0xA5, 0x00, 9, 1},
        {"F-number, channel 5 late", 5, false, 0xA5, 0x00, 10, 2},
        {"F-number, channel 1 carrier in time", 1, false, 0xA1, 0x00, 65, 2},
        {"F-number, channel 1 carrier late", 1, false, 0xA1, 0x00, 66, 3},
        {"F-number, channel 1 modulator in time", 1, true, 0xA1, 0x00, 65, 3},
        {"feedback, channel 7", 7, true, 0xC7, 0x0F, 17, 0},
        {"feedback, channel 7 late", 7, true, 0xC7, 0x0F, 18, 1},
        {"feedback, channel 4", 4, true, 0xC4, 0x0F, 5, 1},
        {"feedback, channel 2", 2, true, 0xC2, 0x0F, 69, 2},
        {"AM depth, slot 9", 3, false, 0xBD, 0x80, 29, 0},
        {"AM depth, slot 9 late", 3, false, 0xBD, 0x80, 30, 1},
        {"AM depth, slot 3", 0, false, 0xBD, 0x80, 70, 1},
    };
    for (const TimingCase& c : cases) {
        const auto setup = [&c](Chip& chip) {
            if (c.modulator_heard)
                chip.modulator_tone(c.channel, 580, 4, 0);
            else
                chip.carrier_tone(c.channel, 580, 4);
            // Tremolo on both operators, so a depth change shows.
            const std::uint8_t mod = Chip::modulator(c.channel);
            chip.write(static_cast<std::uint8_t>(0x20 + mod), 0xA1);
            chip.write(static_cast<std::uint8_t>(0x23 + mod), 0xA1);
        };
        EXPECT_EQ(first_effect(setup, c.reg, c.value, c.clock), c.first_sample) << c.what;
    }
}

TEST(Synth, AKeyOffAndKeyOnReachingASlotInOnePassDoNotRetrigger) {
    // Channel 3 sounding; its key lowered and raised again at the given master clocks
    // (the second in the next pass when it is smaller). Its slots take the key from the
    // pass after a write at clock 2 or later, from the same pass up to clock 1.
    struct Case {
        unsigned off_clock, on_clock;
        bool next_pass, retriggers;
    };
    const Case cases[] = {
        {1, 2, false, true},   // off from pass p, on from p + 1
        {2, 3, false, false},  // both from p + 1
        {50, 0, true, false},  // both from p + 1
        {50, 2, true, true},   // off from p + 1, on from p + 2
    };
    for (const Case& c : cases) {
        Chip chip, twin;
        for (Chip* each : {&chip, &twin}) {
            each->carrier_tone(3, 580, 4);
            each->write(0x8B, 0x0F);  // a quick release, so a retrigger shows at once
            each->skip(1000);
        }
        chip.synth.write(0xB3, 0x12, c.off_clock);
        if (c.next_pass) {
            std::int16_t one[1];
            chip.synth.generate(one);
            twin.skip(1);
        }
        chip.synth.write(0xB3, 0x32, c.on_clock);
        EXPECT_EQ(chip.run(200) != twin.run(200), c.retriggers)
            << "off at " << c.off_clock << ", on at " << c.on_clock;
    }
}

TEST(Synth, TimerOneDetectionSequence) {
    Chip chip;
    chip.write(0x04, 0x60);
    chip.write(0x04, 0x80);
    EXPECT_EQ(chip.synth.status() & 0xE0, 0x00);
    chip.write(0x02, 0xFF);
    chip.write(0x04, 0x21);
    chip.skip(4);  // 80 microseconds
    EXPECT_EQ(chip.synth.status() & 0xE0, 0xC0);
    EXPECT_EQ(chip.synth.status(), 0xC6);
}

int samples_until_flag(Chip& chip, std::uint8_t flag) {
    for (int n = 1; n < 100'000; ++n) {
        chip.skip(1);
        if (chip.synth.status() & flag) return n;
    }
    return -1;
}

TEST(Synth, TimerPeriodsCountFourAndSixteenSamplesATick) {
    Chip chip;
    chip.write(0x02, 0x00);  // 256 ticks of 4 samples
    chip.write(0x03, 0xF0);  // 16 ticks of 16 samples
    chip.skip(5);            // the dividers run free: the first period is short
    chip.write(0x04, 0x03);
    EXPECT_NEAR(samples_until_flag(chip, 0x40), 1024, 3);
    chip.write(0x04, 0x80);
    EXPECT_EQ(samples_until_flag(chip, 0x40), 1024);
    chip.write(0x04, 0x80);
    chip.write(0x04, 0x40 | 0x03);  // T1 masked: only T2 raises its flag
    EXPECT_EQ(chip.synth.status(), 0x06);
    const int t2 = samples_until_flag(chip, 0x20);
    EXPECT_GT(t2, 0);
    EXPECT_LE(t2, 256);
    chip.write(0x04, 0x80);
    EXPECT_EQ(samples_until_flag(chip, 0x20), 256);
    EXPECT_EQ(chip.synth.status(), 0xA6);
}

TEST(Synth, CompositeSineModeKeysEveryChannelOnTimerOneOverflows) {
    Chip chip;
    chip.carrier_tone(3, 580, 4);
    chip.write(0x8B, 0x0F);  // fast release, so each pulse is a short burst
    chip.key_off(3, 580, 4);
    chip.skip(500);
    chip.write(0x08, 0x80);
    EXPECT_EQ(opl2_test::peak(chip.run(2000)), 0);  // Timer 1 stopped: no pulses
    chip.write(0x02, 0x00);                         // 1,024 samples a period
    chip.write(0x04, 0x01);
    const auto out = chip.run(4096);
    // A burst after each overflow, dying away well within the period.
    std::vector<std::size_t> starts;
    std::size_t quiet = 1000;
    for (std::size_t n = 0; n < out.size(); ++n) {
        if (out[n] != 0 && quiet >= 200) starts.push_back(n);
        quiet = out[n] == 0 ? quiet + 1 : 0;
    }
    ASSERT_GE(starts.size(), 3u);
    for (std::size_t k = 1; k < starts.size(); ++k) EXPECT_EQ(starts[k] - starts[k - 1], 1024u);
}

TEST(Synth, RhythmVoicesSoundTwiceAsLoudOnlyInRhythmMode) {
    Chip normal;
    normal.carrier_tone(6, 580, 4);
    const int channel_peak = opl2_test::peak(normal.run(2000));

    // The same tone released quickly, then keyed through the rhythm register.
    Chip bass;
    bass.carrier_tone(6, 580, 4);
    bass.write(0x80 + 0x13, 0x0F);
    bass.key_off(6, 580, 4);
    bass.skip(500);
    EXPECT_EQ(opl2_test::peak(bass.run(100)), 0);
    bass.write(0xBD, 0x10);  // BD key alone, rhythm mode off: nothing
    EXPECT_EQ(opl2_test::peak(bass.run(500)), 0);
    bass.write(0xBD, 0x30);
    EXPECT_NEAR(opl2_test::peak(bass.run(2000)), 2 * channel_peak, 16);

    // The hi-hat: a phase made of noise and operator bits, added twice.
    Chip hi_hat;
    hi_hat.write(0x20 + 0x11, 0x21);
    hi_hat.write(0x60 + 0x11, 0xF0);
    hi_hat.write(0xBD, 0x21);
    const auto out = hi_hat.run(4000);
    EXPECT_GT(opl2_test::peak(out), 4000);  // beyond one operator's 4,085
}

TEST(Synth, TheNoiseVoicesReadTheirOwnBitsOfTheRegister) {
    // With every phase held at 0 the deciding bits are clear: the hi-hat (slot 13) plays
    // phase 0xD0 or 0x34 as its noise bit is set or not, the snare drum (slot 16, heard a
    // sample late) 256 or 0, and the top cymbal (slot 17, heard late) 256 whatever the
    // noise. The register is taken at slot 0's turn and shifts once per slot; a voice
    // reads bit 22 at its own turn.
    struct Case {
        const char* voice;
        std::uint8_t key_bit, offset;
        std::size_t late;
        int noise_bit;  // of the register at slot 0's turn; -1 for none
        unsigned quiet_phase, noise_phase;
    };
    const Case cases[] = {
        {"hi-hat", 0x01, 0x11, 0, 22 - 13, 0x34, 0xD0},
        {"snare drum", 0x08, 0x14, 1, 22 - 16, 0, 256},
        {"top cymbal", 0x02, 0x15, 1, -1, 256, 256},
    };
    for (const Case& c : cases) {
        Chip chip;  // F-number 0: no phase moves
        chip.write(static_cast<std::uint8_t>(0x20 + c.offset), 0x21);
        chip.write(static_cast<std::uint8_t>(0x60 + c.offset), 0xF0);
        chip.write(0xBD, static_cast<std::uint8_t>(0x20 | c.key_bit));  // keyed at pass 0
        const auto out = chip.run(300);
        opl2_test::NoiseModel noise = opl2_test::NoiseModel::at_reset();
        std::vector<std::int16_t> expected(c.late + 1, 0);
        while (expected.size() < out.size()) {
            noise.pass();
            const bool set = c.noise_bit >= 0 && ((noise.state >> c.noise_bit) & 1) != 0;
            expected.push_back(machine::opl2::Synth::dac_output(
                2 * machine::opl2::operator_output(0, set ? c.noise_phase : c.quiet_phase, 0)));
        }
        EXPECT_EQ(opl2_test::first_difference(out, expected), out.size()) << c.voice;
    }
}

// The envelope timer as the die counts it: 0x02000 at sample 0, one step at the end of
// every odd sample, just after the step values of the next two samples are latched from
// its 13 low bits; 18 bits wide, with 0x3FFFF followed by 0x00001. With `wraps` false,
// a count that just goes on, as a plain 13-bit counter's low bits would.
struct EnvelopeClock {
    bool wraps;
    std::uint32_t count = 0x02000;
    unsigned latched = 0;  // 1 + the lowest set bit of the 13 low bits, 0 if none is set

    void end_sample(std::size_t n) {
        if (n % 2 == 0) return;
        const std::uint32_t low = count & 0x1FFF;
        latched = low == 0 ? 0 : static_cast<unsigned>(std::countr_zero(low)) + 1;
        ++count;
        if (wraps && count == 0x40000) count = 1;
    }
    // Whether an envelope at a slow rate (high part h up to 11, key-scale low bits l)
    // steps in sample n.
    bool slow_step(std::size_t n, unsigned h, unsigned l) const {
        const unsigned sum = h + latched;
        return n % 2 == 1 && (sum == 12 || (sum == 13 && l >= 2) || (sum == 14 && (l & 1) != 0));
    }
};

// Samples [keyed, end) of channel 3's carrier at F-number 512, block 6, MULT 8 (an
// increment of 2^17: a quarter cycle a sample, so every other sample is a peak), keyed
// before sample `keyed` with an instant attack, then decaying at register rate `rate`
// towards SL 15. Block 6 without KSR gives a key-scale value of 3: h = rate, l = 3.
std::vector<std::int16_t> decaying_carrier(EnvelopeClock clock, std::size_t keyed, unsigned rate,
                                           std::size_t end) {
    std::vector<std::int16_t> out;
    unsigned level = 511;
    for (std::size_t n = 0; n < end; ++n) {
        if (n == keyed) {
            out.push_back(0);  // the key-on pass: the old phase 0 and level 511
            level = 0;
        } else if (n > keyed) {
            const auto phase = static_cast<unsigned>((n - keyed) * 256 & 1023);
            out.push_back(
                machine::opl2::Synth::dac_output(machine::opl2::operator_output(0, phase, level)));
            // The sample after the key-on ends the attack; the decay steps from the next.
            if (n >= keyed + 2 && clock.slow_step(n, rate, 3)) ++level;
        }
        clock.end_sample(n);
    }
    return out;
}

TEST(Synth, TheEnvelopeTimerWrapsAtEighteenBitsWithAnEndAroundCarry) {
    // The timer's 0x3FFFF is latched at the end of sample 507,903 (0x3E000 steps after
    // 0x02000). The next latch, at the end of 507,905, reads 0x00001 where a plain count
    // reads 0 there: rate 11 (l = 3) steps on it in sample 507,907, heard from 507,908,
    // and rate 4's next step comes two samples early, at 508,161 instead of 508,163. The
    // second wrap comes 0x3FFFF steps after the first and puts the count one further
    // ahead: compared there with a plain count started one ahead.
    struct Case {
        unsigned rate;
        std::size_t keyed;
        std::uint32_t plain_start;
        std::size_t first_difference;
    };
    const Case cases[] = {
        {11, 507'501, 0x02000, 507'908},
        {4, 478'001, 0x02000, 508'162},
        {11, 507'501 + 2 * 0x3FFFF, 0x02001, 507'908 + 2 * 0x3FFFF},
    };
    for (const Case& c : cases) {
        Chip chip;
        chip.skip(c.keyed);
        chip.carrier_tone(3, 512, 6, 8);
        chip.write(0x6B, static_cast<std::uint8_t>(0xF0 | c.rate));
        chip.write(0x8B, 0xF0);  // SL 15: the decay goes on
        const std::size_t end = c.first_difference + 300;
        const auto out = chip.run(end - c.keyed);
        const std::string what =
            "rate " + std::to_string(c.rate) + " keyed at " + std::to_string(c.keyed);

        const auto wrapping = decaying_carrier({.wraps = true}, c.keyed, c.rate, end);
        EXPECT_EQ(opl2_test::first_difference(out, wrapping), out.size()) << what;
        const auto plain =
            decaying_carrier({.wraps = false, .count = c.plain_start}, c.keyed, c.rate, end);
        EXPECT_EQ(c.keyed + opl2_test::first_difference(out, plain), c.first_difference) << what;
    }
}

// The register of the noise generator at slot 0's turn of passes 0 to count - 1.
std::vector<std::uint32_t> noise_registers(std::size_t count) {
    opl2_test::NoiseModel noise = opl2_test::NoiseModel::at_reset();
    std::vector<std::uint32_t> registers;
    for (std::size_t p = 0; p < count; ++p, noise.pass()) registers.push_back(noise.state);
    return registers;
}

bool noise_bit(std::uint32_t noise, int slot) { return ((noise >> (22 - slot)) & 1) != 0; }

// The phase output at pass p of an operator whose accumulator was 0 at pass `from` and
// has stepped by `increment` every pass since.
unsigned phase_at(std::size_t p, std::size_t from, std::uint32_t increment) {
    return static_cast<unsigned>(((p - from) * increment & 0x7FFFF) >> 9);
}

// A rhythm voice at full level with phase `phase`, added twice.
int rhythm_voice(unsigned phase) { return 2 * machine::opl2::operator_output(0, phase, 0); }

// The half of the cycle the hi-hat and the cymbal take, from the hi-hat operator's phase h
// and the cymbal operator's t.
bool upper_half(unsigned h, unsigned t) {
    const auto bit = [](unsigned v, int n) { return ((v >> n) & 1) != 0; };
    return (bit(h, 2) != bit(h, 7)) || (bit(h, 3) != bit(t, 5)) || (bit(t, 3) != bit(t, 5));
}
unsigned hi_hat_phase(bool upper, bool noise) {
    return (upper ? 512 : 0) + (upper != noise ? 0xD0 : 0x34);
}

TEST(Synth, TheHiHatReadsTheCymbalsBitsOfThePassBefore) {
    // Hi-hat and top cymbal keyed with rhythm mode at pass 0, at full level. The hi-hat
    // operator's F-number is 0, so its phase stays 0 and only the cymbal operator's bits 3
    // and 5 decide the half of the cycle. The cymbal operator (F 580, block 4: increment
    // 4640) restarts at its key-on in pass 0. The hi-hat's turn comes first, and it reads
    // those bits as slot 17 left them in the pass before (pass 0's: slot 0's phase, 0);
    // the cymbal, heard a sample late, reads its own of the same pass.
    Chip chip;
    chip.write(0x31, 0x21);
    chip.write(0x71, 0xF0);
    chip.write(0x35, 0x21);
    chip.write(0x75, 0xF0);
    chip.write(0xA8, 0x44);
    chip.write(0xB8, 0x12);
    chip.write(0xBD, 0x23);
    machine::opl2::VoiceSamples voices;
    chip.synth.set_voice_output(&voices);
    const auto out = chip.run(3000);

    const auto noise = noise_registers(out.size());
    std::vector<std::int16_t> expected{0}, hi_hats{0}, cymbals{0};
    int passes_apart = 0;
    unsigned latched = 0;
    int previous_cymbal = 0;  // pass 0's, keyed: the old phase and level, silent
    for (std::size_t p = 1; p < out.size(); ++p) {
        const unsigned t = phase_at(p, 0, 4640);
        const bool hi_hat_upper = upper_half(0, latched);
        passes_apart += hi_hat_upper != upper_half(0, t);
        const int hi_hat = rhythm_voice(hi_hat_phase(hi_hat_upper, noise_bit(noise[p], 13)));
        expected.push_back(machine::opl2::Synth::dac_output(hi_hat + previous_cymbal));
        hi_hats.push_back(static_cast<std::int16_t>(hi_hat));
        cymbals.push_back(static_cast<std::int16_t>(previous_cymbal));
        previous_cymbal = rhythm_voice(upper_half(0, t) ? 512 + 256 : 256);
        latched = t;
    }
    EXPECT_GT(passes_apart, 500);  // the two read different halves in many passes
    EXPECT_EQ(opl2_test::first_difference(out, expected), out.size());
    // Each drum's own voice is its term alone.
    EXPECT_EQ(voices[machine::opl2::kHiHat], hi_hats);
    EXPECT_EQ(voices[machine::opl2::kTopCymbal], cymbals);
}

TEST(Synth, SwitchingRhythmModeAddsTheLastPassesLateSlotsAsTheNewModeDoes) {
    // Channels 7 and 8's carriers sounding (F 580, block 4, keyed at pass 0; MULT 1 and 2:
    // increments 4640 and 9280, so that the two tell apart), their modulators silent (half
    // sine, never attacking; MULT 0: increment 2320). Rhythm mode comes on before sample
    // kOn and goes off before kOff. In rhythm mode the carriers are the snare drum and the
    // top cymbal, whose phases come from slot 13's (the modulator of channel 7) and their
    // own, and the noise. Slots 16 and 17 of the pass before a switch, worked out in the old
    // mode and heard a sample late, are added as the new mode adds them: twice when it
    // comes on, once when it goes off, and to the voice each plays in the new mode.
    constexpr std::size_t kOn = 1000, kOff = 2000, kEnd = 2100;
    Chip chip;
    chip.carrier_tone(7, 580, 4);
    chip.carrier_tone(8, 580, 4, 2);
    machine::opl2::VoiceSamples voices;
    chip.synth.set_voice_output(&voices);
    std::vector<std::int16_t> out = chip.run(kOn);
    chip.write(0xBD, 0x20);
    const auto on = chip.run(kOff - kOn);
    chip.write(0xBD, 0x00);
    const auto off = chip.run(kEnd - kOff);
    out.insert(out.end(), on.begin(), on.end());
    out.insert(out.end(), off.begin(), off.end());

    const auto noise = noise_registers(kEnd);
    // What slot 16 and slot 17 of pass p make, each mode's way, before it is added.
    const auto melodic = [](std::size_t p, std::uint32_t increment) -> int {
        return p == 0 ? 0 : machine::opl2::operator_output(0, phase_at(p, 0, increment), 0);
    };
    const auto snare = [&noise](std::size_t p) -> int {
        const bool h8 = ((phase_at(p, 0, 2320) >> 8) & 1) != 0;
        const unsigned phase = (h8 ? 512 : 0) + (h8 != noise_bit(noise[p], 16) ? 256 : 0);
        return machine::opl2::operator_output(0, phase, 0);
    };
    const auto cymbal = [](std::size_t p) -> int {
        const unsigned h = phase_at(p, 0, 2320), t = phase_at(p, 0, 9280);
        return machine::opl2::operator_output(0, upper_half(h, t) ? 512 + 256 : 256, 0);
    };
    const auto late_slots = [&](std::size_t p, bool rhythm) {
        return rhythm ? std::array{snare(p), cymbal(p)}
                      : std::array{melodic(p, 4640), melodic(p, 9280)};
    };
    using machine::opl2::kSnareDrum, machine::opl2::kTopCymbal;
    std::vector<std::int16_t> expected{0};
    std::array<std::vector<std::int16_t>, machine::opl2::kVoices> expected_voices;
    for (auto& voice : expected_voices) voice.assign(kEnd, 0);
    for (std::size_t n = 1; n < kEnd; ++n) {
        const std::size_t p = n - 1;  // the pass whose late slots sample n hears
        const bool made_in_rhythm = p >= kOn && p < kOff;
        const bool added_in_rhythm = n >= kOn && n < kOff;
        const auto made = late_slots(p, made_in_rhythm);
        const int times = added_in_rhythm ? 2 : 1;
        expected.push_back(machine::opl2::Synth::dac_output(times * (made[0] + made[1])));
        expected_voices[added_in_rhythm ? kSnareDrum : 7][n] =
            static_cast<std::int16_t>(times * made[0]);
        expected_voices[added_in_rhythm ? kTopCymbal : 8][n] =
            static_cast<std::int16_t>(times * made[1]);
    }
    EXPECT_EQ(opl2_test::first_difference(out, expected), out.size());
    for (int v = 0; v < machine::opl2::kVoices; ++v)
        EXPECT_EQ(voices[static_cast<std::size_t>(v)], expected_voices[static_cast<std::size_t>(v)])
            << "voice " << v;
    // The switch samples themselves, spelled out.
    const auto melodic_pair = late_slots(kOn - 1, false), rhythm_pair = late_slots(kOff - 1, true);
    EXPECT_EQ(out[kOn], machine::opl2::Synth::dac_output(2 * (melodic_pair[0] + melodic_pair[1])));
    EXPECT_EQ(out[kOff], machine::opl2::Synth::dac_output(rhythm_pair[0] + rhythm_pair[1]));
    EXPECT_EQ(voices[kSnareDrum][kOn], 2 * melodic_pair[0]);
    EXPECT_EQ(voices[7][kOff], rhythm_pair[0]);
    EXPECT_NE(melodic_pair[0] + melodic_pair[1], 0);
    EXPECT_NE(rhythm_pair[0] + rhythm_pair[1], 0);
    // Channel 7's differs from channel 8's at both switches: a voice credited to the
    // other would show.
    EXPECT_NE(melodic_pair[0], melodic_pair[1]);
    EXPECT_NE(rhythm_pair[0], rhythm_pair[1]);
}

TEST(Synth, SwitchingRhythmModeOnLoadsTheHiHatsLatchFromSlotZero) {
    // The hi-hat operator sounding at full level as channel 7's modulator (unheard in FM
    // connection; its carrier plays a silent half sine), at F-number 0: its own phase bits
    // stay 0, so the cymbal bits it reads decide its half of the cycle. Slot 17's phase
    // stays 0 too; slot 0's runs (channel 0 unkeyed at F 580, block 4, MULT 1: the
    // F-number reaches slot 0 at pass 1, then 4640 a pass). Switched on before pass n,
    // the latch takes slot 0's phase of pass n, which the hi-hat of pass n reads; from
    // pass n + 1 it reads slot 17's of the pass before.
    std::size_t n = 100;
    while (!upper_half(0, phase_at(n, 1, 4640))) ++n;
    Chip chip;
    chip.write(0x01, 0x20);
    chip.write(0x20, 0x21);
    chip.write(0xA0, 0x44);
    chip.write(0xB0, 0x12);
    chip.write(0x31, 0x21);
    chip.write(0x71, 0xF0);
    chip.write(0x54, 0x3F);
    chip.write(0xF4, 0x01);
    chip.write(0xB7, 0x20);
    EXPECT_EQ(opl2_test::peak(chip.run(n)), 0);
    chip.write(0xBD, 0x20);
    const auto out = chip.run(3);

    const auto noise = noise_registers(n + 3);
    const auto hi_hat = [&noise](std::size_t p, bool upper) {
        return machine::opl2::Synth::dac_output(
            rhythm_voice(hi_hat_phase(upper, noise_bit(noise[p], 13))));
    };
    const std::vector<std::int16_t> expected = {hi_hat(n, true), hi_hat(n + 1, false),
                                                hi_hat(n + 2, false)};
    EXPECT_EQ(out, expected) << "switched on before sample " << n;
}

}  // namespace

namespace {

// A few notes with vibrato, tremolo, feedback, key-offs and re-triggers on four channels,
// the rest idle: (samples to wait, register, value).
struct Step {
    int wait;
    std::uint8_t reg, value;
};
const Step kSong[] = {
    {0, 0x01, 0x20},    {0, 0xBD, 0xC0}, {0, 0x20, 0xE1},    {0, 0x23, 0x61},   {0, 0x60, 0xF3},
    {0, 0x63, 0xC4},    {0, 0x80, 0x37}, {0, 0x83, 0x28},    {0, 0xC0, 0x0E},   {0, 0xA0, 0x44},
    {0, 0xB0, 0x32},    {0, 0x2C, 0x01}, {0, 0x6C, 0xF1},    {0, 0x8C, 0x0F},   {0, 0xC4, 0x0D},
    {0, 0xA4, 0x80},    {0, 0xB4, 0x2D}, {700, 0xB0, 0x12},  {300, 0xB0, 0x32}, {1, 0xB4, 0x0D},
    {2000, 0xB4, 0x2D}, {0, 0xE3, 0x02}, {5000, 0xB0, 0x12}, {0, 0xB4, 0x0D},   {3000, 0xB0, 0x32},
    {1500, 0x28, 0x21}, {0, 0x68, 0xF0}, {0, 0xC3, 0x0F},    {0, 0xB3, 0x2A},   {9000, 0xB3, 0x0A},
};
// Then channels 7 and 8 sounding, with rhythm mode switched on and off under them.
const Step kRhythmSteps[] = {
    {0, 0x31, 0x21}, {0, 0x71, 0xF0},    {0, 0x34, 0x21},    {0, 0x74, 0xF0},    {0, 0x35, 0x21},
    {0, 0x75, 0xF2}, {0, 0x55, 0x04},    {0, 0xA7, 0x80},    {0, 0xB7, 0x35},    {0, 0xA8, 0x44},
    {0, 0xB8, 0x32}, {1000, 0xBD, 0xEB}, {3000, 0xBD, 0xC0}, {1000, 0xBD, 0xE8}, {2000, 0xBD, 0xC0},
};

// The song, `chunk` samples at a time; `before_each_step` may change how it is made.
template <typename Change = void (*)(machine::opl2::Synth&, std::size_t)>
std::vector<std::int16_t> play(
    std::size_t chunk, Change before_each_step = [](machine::opl2::Synth&, std::size_t) {}) {
    machine::opl2::Synth synth;
    std::vector<std::int16_t> out;
    const auto render = [&](std::size_t n) {
        while (n > 0) {
            const std::size_t k = std::min(n, chunk);
            const std::size_t at = out.size();
            out.resize(at + k);
            synth.generate(std::span(out).subspan(at, k));
            n -= k;
        }
    };
    for (const auto steps : {std::span<const Step>(kSong), std::span<const Step>(kRhythmSteps)}) {
        for (const Step& step : steps) {
            render(static_cast<std::size_t>(step.wait));
            before_each_step(synth, out.size());
            synth.write_before_next_sample(step.reg, step.value);
        }
    }
    render(20000);
    return out;
}

TEST(Synth, OutputDoesNotDependOnHowItIsAskedFor) {
    const auto whole = play(100000);
    EXPECT_GT(opl2_test::peak(whole), 1000);
    EXPECT_EQ(play(1), whole);
    EXPECT_EQ(play(37), whole);
}

// Every voice made from the first sample on, the drums' in the rhythm steps too.
machine::opl2::VoiceSamples voices_of_the_song(std::vector<std::int16_t>& out) {
    machine::opl2::VoiceSamples voices;
    out = play(37, [&voices](machine::opl2::Synth& synth, std::size_t) {
        synth.set_voice_output(&voices);
    });
    return voices;
}

TEST(Synth, TheVoicesAddUpToTheMixSampleForSample) {
    using machine::opl2::kVoices;
    std::vector<std::int16_t> out;
    const machine::opl2::VoiceSamples voices = voices_of_the_song(out);
    EXPECT_EQ(out, play(100000)) << "making the voices changed the sound";
    for (const auto& voice : voices) ASSERT_EQ(voice.size(), out.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int32_t sum = 0;
        for (const auto& voice : voices) sum += voice[i];
        if (machine::opl2::Synth::dac_output(sum) != out[i]) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    // The song plays channels 0, 3, 4 and 7-8, then the hi-hat, snare drum and cymbal.
    for (const int v : {0, 3, 4, 7, 8, machine::opl2::kHiHat, machine::opl2::kSnareDrum,
                        machine::opl2::kTopCymbal})
        EXPECT_GT(opl2_test::peak(voices[static_cast<std::size_t>(v)]), 100) << "voice " << v;
    for (const int v : {1, 2, 5, 6, machine::opl2::kBassDrum})
        EXPECT_EQ(opl2_test::peak(voices[static_cast<std::size_t>(v)]), 0) << "voice " << v;
    static_assert(kVoices == 14);
}

TEST(Synth, AVoiceLeftUnheardIsLeftOutOfTheSumAndNothingElse) {
    std::vector<std::int16_t> out;
    const machine::opl2::VoiceSamples voices = voices_of_the_song(out);
    // Channel 0 and the snare drum unheard from before the first note to past the first
    // rhythm passes.
    constexpr std::size_t kFrom = 5, kTo = 43;
    std::size_t unheard_from = 0, unheard_to = 0, step = 0;
    const machine::opl2::VoiceMask unheard = 1u << 0 | 1u << machine::opl2::kSnareDrum;
    const auto muted = play(37, [&](machine::opl2::Synth& synth, std::size_t at) {
        if (step == kFrom) {
            synth.set_heard(machine::opl2::kAllVoices & ~unheard);
            unheard_from = at;
        }
        if (step == kTo) {
            synth.set_heard(machine::opl2::kAllVoices);
            unheard_to = at;
        }
        ++step;
    });
    ASSERT_EQ(muted.size(), out.size());
    ASSERT_LT(unheard_from, unheard_to);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int32_t sum = 0;
        for (int v = 0; v < machine::opl2::kVoices; ++v)
            if (i < unheard_from || i >= unheard_to || (unheard >> v & 1u) == 0)
                sum += voices[static_cast<std::size_t>(v)][i];
        if (machine::opl2::Synth::dac_output(sum) != muted[i]) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_NE(muted, out);
    // Heard again, it is the same chip: the rest is the unmuted song's.
    EXPECT_TRUE(std::equal(muted.begin() + static_cast<std::ptrdiff_t>(unheard_to), muted.end(),
                           out.begin() + static_cast<std::ptrdiff_t>(unheard_to)));
}

TEST(Synth, VoicesAskedForPartWayAddUpFromTheirSecondSample) {
    // What the late slots added before the voices were asked for belongs to none of them.
    std::size_t from = 0, step = 0;
    machine::opl2::VoiceSamples voices;
    const auto out = play(37, [&](machine::opl2::Synth& synth, std::size_t at) {
        if (step++ == 41) {
            synth.set_voice_output(&voices);
            from = at;
        }
    });
    EXPECT_EQ(out, play(100000));
    ASSERT_EQ(voices[0].size(), out.size() - from);
    std::size_t wrong = 0;
    for (std::size_t i = 1; i < voices[0].size(); ++i) {
        std::int32_t sum = 0;
        for (const auto& voice : voices) sum += voice[i];
        if (machine::opl2::Synth::dac_output(sum) != out[from + i]) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
