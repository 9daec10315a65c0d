// The envelope generator's timing and shape, measured on one operator driven by the
// global envelope timer from reset.
#include "machine/opl2/envelope.h"

#include <gtest/gtest.h>

namespace {

using machine::opl2::EnvelopeGenerator;
using machine::opl2::EnvelopeState;
using machine::opl2::EnvelopeTimer;

struct Envelope {
    EnvelopeGenerator generator;
    EnvelopeTimer timer;
    long samples = 0;

    explicit Envelope(EnvelopeGenerator::Registers registers) {
        generator.set_registers(registers);
    }
    void clock(bool key) {
        generator.clock(key, timer.steps());
        timer.end_sample();
        ++samples;
    }
    // Samples until `done` holds, the key held as given; -1 if not within `limit`.
    template <typename Done>
    long until(bool key, Done done, long limit = 5'000'000) {
        const long start = samples;
        while (!done(generator)) {
            if (samples - start > limit) return -1;
            clock(key);
        }
        return samples - start;
    }
};

EnvelopeGenerator::Registers rates(std::uint8_t attack, std::uint8_t decay,
                                   std::uint8_t sustain_level = 15) {
    return {.attack_rate = attack,
            .decay_rate = decay,
            .sustain_level = sustain_level,
            .release_rate = 0,
            .sustained = true,
            .scale = 0};
}

// A percussive envelope that decays at one rate all the way down: through the sustain
// level at 93 dB, then on at the same rate.
EnvelopeGenerator::Registers falling(std::uint8_t rate) {
    return {.attack_rate = 15,
            .decay_rate = rate,
            .sustain_level = 15,
            .release_rate = rate,
            .sustained = false,
            .scale = 0};
}

struct TimingCase {
    std::uint8_t rate;
    double attack_samples;  // 511 to 0
    double decay_samples;   // 0 to 504
};

TEST(Envelope, AttackAndDecayTakeTheirRatesTimes) {
    const TimingCase cases[] = {
        {1, 141'316, 2'062'340}, {4, 17'668, 257'796}, {8, 1'108, 16'116}, {10, 280, 4'032},
        {12, 70, 1'008},         {13, 35, 504},        {14, 19, 252},
    };
    for (const TimingCase& c : cases) {
        Envelope attack(rates(c.rate, 0));
        const long to_zero = attack.until(true, [](auto& g) { return g.level() == 0; });
        // Real runs vary by a few samples with the timer's phase at key-on.
        EXPECT_NEAR(static_cast<double>(to_zero), c.attack_samples,
                    4 << (c.rate < 12 ? 12 - c.rate : 0))
            << "attack rate " << int(c.rate);

        Envelope decay(falling(c.rate));
        decay.until(true, [](auto& g) { return g.level() == 0; });
        const long to_silence = decay.until(true, [](auto& g) { return g.level() >= 504; });
        EXPECT_NEAR(static_cast<double>(to_silence), c.decay_samples,
                    4 << (c.rate < 12 ? 12 - c.rate : 0))
            << "decay rate " << int(c.rate);
    }
}

TEST(Envelope, RateFifteenAttackIsInstantAndDecaysInFoursEverySample) {
    Envelope envelope(rates(15, 15));
    envelope.clock(true);  // the key-on sample
    EXPECT_EQ(envelope.generator.level(), 0);
    envelope.clock(true);  // attack ends: no step
    EXPECT_EQ(envelope.generator.state(), EnvelopeState::decay);
    for (int i = 1; i <= 5; ++i) {
        envelope.clock(true);
        EXPECT_EQ(envelope.generator.level(), 4 * i);
    }
}

TEST(Envelope, AttackIsExponential) {
    // Rate 13: one step every sample of (level + 1) / 8 rounded up: 511 -> 447 -> 391 ...
    Envelope envelope(rates(13, 0));
    envelope.clock(true);  // key-on: no step yet
    EXPECT_EQ(envelope.generator.level(), 511);
    std::vector<int> levels;
    for (int i = 0; i < 4; ++i) {
        envelope.clock(true);
        levels.push_back(envelope.generator.level());
    }
    EXPECT_EQ(levels, (std::vector<int>{447, 391, 342, 299}));
}

TEST(Envelope, DecayStopsAtTheSustainLevelByEquality) {
    Envelope envelope(rates(15, 13, 4));  // SL 4: level 64 = 12 dB
    envelope.until(true, [](auto& g) { return g.state() == EnvelopeState::sustain; });
    EXPECT_EQ(envelope.generator.level(), 64);
    envelope.until(
        true, [](auto&) { return false; }, 1000);
    EXPECT_EQ(envelope.generator.level(), 64);

    // A sustain level the decay has already passed is never met: it runs to silence.
    EnvelopeGenerator::Registers registers = rates(15, 13);
    Envelope passed(registers);
    passed.until(true, [](auto& g) { return g.level() == 0; });
    passed.until(true, [](auto& g) { return g.level() >= 200; });
    registers.sustain_level = 2;
    passed.generator.set_registers(registers);
    passed.until(
        true, [](auto& g) { return g.level() == 511; }, 1000);
    EXPECT_EQ(passed.generator.state(), EnvelopeState::decay);
    EXPECT_EQ(passed.until(
                  true, [](auto& g) { return g.level() != 511; }, 1000),
              -1);
}

TEST(Envelope, ReleaseSnapsToSilenceAtTheTopOfTheScale) {
    EnvelopeGenerator::Registers registers = rates(15, 0, 0);
    registers.release_rate = 13;
    Envelope envelope(registers);
    envelope.until(true, [](auto& g) { return g.state() == EnvelopeState::sustain; });
    EXPECT_EQ(envelope.until(false, [](auto& g) { return g.level() >= 504; }), 505);
    EXPECT_EQ(envelope.generator.level(), 504);
    EXPECT_TRUE(envelope.generator.muted(false));
    envelope.clock(false);
    EXPECT_EQ(envelope.generator.level(), 511);
}

TEST(Envelope, RetriggerDuringReleaseAttacksFromTheCurrentLevel) {
    EnvelopeGenerator::Registers registers = rates(12, 0, 0);
    registers.release_rate = 13;
    Envelope envelope(registers);
    envelope.until(true, [](auto& g) { return g.state() == EnvelopeState::sustain; });
    envelope.until(false, [](auto& g) { return g.level() >= 300; });
    const int released_to = envelope.generator.level();
    envelope.clock(true);
    EXPECT_EQ(envelope.generator.state(), EnvelopeState::attack);
    EXPECT_EQ(envelope.generator.level(), released_to);
}

TEST(Envelope, RegisterRateZeroFreezesWhateverTheKeyScaling) {
    EnvelopeGenerator::Registers registers = rates(0, 0);
    registers.scale = 15;
    Envelope envelope(registers);
    envelope.until(
        true, [](auto&) { return false; }, 10'000);
    EXPECT_EQ(envelope.generator.level(), 511);
    EXPECT_EQ(envelope.generator.state(), EnvelopeState::attack);
}

TEST(Envelope, KeyScalingRaisesTheRate) {
    // Scale 8 adds 2 to the rate: a decay rate of 10 runs like 12.
    EnvelopeGenerator::Registers registers = falling(10);
    registers.scale = 8;
    Envelope envelope(registers);
    envelope.until(true, [](auto& g) { return g.level() == 0; });
    EXPECT_NEAR(static_cast<double>(envelope.until(true, [](auto& g) { return g.level() >= 504; })),
                1008, 4);
}

}  // namespace
