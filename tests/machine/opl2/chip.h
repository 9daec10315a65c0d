// A synthesizer driven the way a register log drives it, and the measurements the tests
// make on what it plays.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "machine/opl2/synth.h"
#include "platform/hardware.h"

namespace opl2_test {

namespace ym3812 = platform::ym3812;

inline constexpr double kSampleRate = 3'579'545.0 / 72.0;

struct Chip {
    machine::opl2::Synth synth;

    // A write that takes effect before the next sample.
    void write(std::uint8_t reg, std::uint8_t value) { synth.write_before_next_sample(reg, value); }
    std::vector<std::int16_t> run(std::size_t samples) {
        std::vector<std::int16_t> out(samples);
        synth.generate(out);
        return out;
    }
    void skip(std::size_t samples) { run(samples); }

    // Register `base` of the operator at `offset`.
    void write(std::uint8_t base, std::uint8_t offset, std::uint8_t value) {
        write(static_cast<std::uint8_t>(base + offset), value);
    }

    // Channel c's carrier alone, keyed: full level, instant attack, held. The modulator
    // never leaves its silent attack and plays the half sine, so it adds exactly nothing.
    void carrier_tone(int channel, std::uint16_t fnum, std::uint8_t block, std::uint8_t mult = 1,
                      std::uint8_t carrier_level = 0x00) {
        const std::uint8_t mod = modulator(channel);
        const auto car = static_cast<std::uint8_t>(mod + ym3812::kCarrier);
        write(ym3812::kTest, 0x20);
        write(ym3812::kAmVibEgKsrMult, mod, 0x20);
        write(ym3812::kKslTotalLevel, mod, 0x3F);
        write(ym3812::kAttackDecay, mod, 0x00);
        write(ym3812::kWaveSelect, mod, 0x01);
        write(ym3812::kAmVibEgKsrMult, car, static_cast<std::uint8_t>(0x20 | mult));
        write(ym3812::kKslTotalLevel, car, carrier_level);
        write(ym3812::kAttackDecay, car, 0xF0);
        write(ym3812::kSustainRelease, car, 0x00);
        key_on(channel, fnum, block);
    }
    // Channel c's modulator alone, in additive connection with feedback `feedback`: full
    // level, instant attack, held; the carrier never attacks and adds nothing.
    void modulator_tone(int channel, std::uint16_t fnum, std::uint8_t block,
                        std::uint8_t feedback) {
        const std::uint8_t mod = modulator(channel);
        const auto car = static_cast<std::uint8_t>(mod + ym3812::kCarrier);
        write(ym3812::kTest, 0x20);
        write(ym3812::kAmVibEgKsrMult, mod, 0x21);
        write(ym3812::kKslTotalLevel, mod, 0x00);
        write(ym3812::kAttackDecay, mod, 0xF0);
        write(ym3812::kSustainRelease, mod, 0x00);
        write(ym3812::kAmVibEgKsrMult, car, 0x20);
        write(ym3812::kKslTotalLevel, car, 0x3F);
        write(ym3812::kAttackDecay, car, 0x00);
        write(ym3812::kWaveSelect, car, 0x01);
        write(ym3812::kFeedbackConnection, static_cast<std::uint8_t>(channel),
              static_cast<std::uint8_t>(feedback << 1 | 1));
        key_on(channel, fnum, block);
    }
    void key_on(int channel, std::uint16_t fnum, std::uint8_t block) {
        write(ym3812::kFnumLow, static_cast<std::uint8_t>(channel),
              static_cast<std::uint8_t>(fnum));
        write(ym3812::kKeyOnBlockFnum, static_cast<std::uint8_t>(channel),
              static_cast<std::uint8_t>(ym3812::kKeyOn | block << 2 | fnum >> 8));
    }
    void key_off(int channel, std::uint16_t fnum, std::uint8_t block) {
        write(ym3812::kKeyOnBlockFnum, static_cast<std::uint8_t>(channel),
              static_cast<std::uint8_t>(block << 2 | fnum >> 8));
    }

    static std::uint8_t modulator(int channel) {
        return ym3812::kModulatorOffsets[static_cast<std::size_t>(channel)];
    }
};

// The noise register one shift at a time, as the chip's LFSR is drawn: bit 22 XOR bit 8
// into bit 0, and a one forced into a register of zeros.
struct NoiseModel {
    std::uint32_t state = 0;
    void shift() {
        state = state == 0 ? 1 : ((state << 1) | (((state >> 22) ^ (state >> 8)) & 1)) & 0x7FFFFF;
    }
    void pass() {
        for (int slot = 0; slot < 18; ++slot) shift();
    }
    // The register at pass 0 after the reset the synthesizer starts from: 442,370 shifts
    // from all zeros.
    static NoiseModel at_reset() {
        NoiseModel model;
        for (int i = 0; i < 442'370; ++i) model.shift();
        return model;
    }
};

// The first sample at which `played` differs from `expected`; expected.size() if none.
inline std::size_t first_difference(std::span<const std::int16_t> played,
                                    std::span<const std::int16_t> expected) {
    std::size_t i = 0;
    while (i < expected.size() && i < played.size() && played[i] == expected[i]) ++i;
    return i;
}

inline int peak(std::span<const std::int16_t> samples) {
    int peak = 0;
    for (const std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

inline double rms(std::span<const std::int16_t> samples) {
    double sum = 0;
    for (const std::int16_t s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

inline double decibels(double ratio) { return 20.0 * std::log10(ratio); }

// Mean frequency from the rising zero crossings, placed between samples by linear
// interpolation.
inline double frequency(std::span<const std::int16_t> samples) {
    double first = -1, last = -1;
    int cycles = -1;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            const double at =
                static_cast<double>(i - 1) + static_cast<double>(-samples[i - 1]) /
                                                 static_cast<double>(samples[i] - samples[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++cycles;
        }
    }
    return cycles > 0 ? cycles * kSampleRate / (last - first) : 0.0;
}

}  // namespace opl2_test
