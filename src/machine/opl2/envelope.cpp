#include "machine/opl2/envelope.h"

#include <algorithm>
#include <bit>

namespace machine::opl2 {

namespace {

// Extra steps for fast rates, by the rate's low bits (rows) and the timer's two low bits.
constexpr std::uint8_t kFastExtra[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};

constexpr std::uint8_t step_size(unsigned rate, bool phase, unsigned low_bits,
                                 unsigned lowest_bit_plus_one) {
    if (rate < 4) return 0;
    const unsigned high = rate >> 2;
    const unsigned low = rate & 3;
    if (high <= 11) {
        // Slow rates step on every other sample, when the timer's lowest set bit says so;
        // the low rate bits add the in-between patterns.
        if (!phase) return 0;
        const unsigned sum = high + lowest_bit_plus_one;
        const bool step = sum == 12 || (sum == 13 && low >= 2) || (sum == 14 && (low & 1));
        return step ? 1 : 0;
    }
    unsigned s = std::min(high - 12 + kFastExtra[low][low_bits], 3u);
    if (high == 12 && s == 0) s = phase ? 1 : 0;
    return static_cast<std::uint8_t>(s);
}

// Rows by [phase flag][counter & 3][lowest set bit + 1 (0 for none)].
constexpr auto kStepRows = [] {
    std::array<std::array<std::array<StepRow, 14>, 4>, 2> rows{};
    for (unsigned phase = 0; phase < 2; ++phase)
        for (unsigned low = 0; low < 4; ++low)
            for (unsigned bit = 0; bit < 14; ++bit)
                for (unsigned rate = 0; rate < 64; ++rate)
                    rows[phase][low][bit][rate] = step_size(rate, phase != 0, low, bit);
    return rows;
}();

NominalRate nominal_rate(std::uint8_t rate, std::uint8_t scale) {
    if (rate == 0) return 0;
    const auto high = static_cast<unsigned>(std::min(rate + (scale >> 2), 15));
    return static_cast<NominalRate>(high * 4 + (scale & 3));
}

}  // namespace

EnvelopeTimer::EnvelopeTimer() : steps_(&kStepRows[0][0][0]) {}

void EnvelopeTimer::end_sample() {
    if (phase_) {
        const unsigned bits = counter_ & 0x1FFF;
        lowest_bit_plus_one_ =
            bits == 0 ? 0 : static_cast<std::uint8_t>(std::countr_zero(bits) + 1);
        low_bits_ = static_cast<std::uint8_t>(counter_ & 3);
        // The carry out of the top bit goes back in at the bottom.
        constexpr std::uint32_t kMask = (1u << kCounterBits) - 1;
        const std::uint32_t next = counter_ + 1;
        counter_ = (next & kMask) + (next >> kCounterBits);
    }
    phase_ = !phase_;
    steps_ = &kStepRows[phase_ ? 1 : 0][low_bits_][lowest_bit_plus_one_];
}

void EnvelopeGenerator::set_registers(const Registers& r) {
    const NominalRate attack = nominal_rate(r.attack_rate, r.scale);
    const NominalRate release = nominal_rate(r.release_rate, r.scale);
    rates_[static_cast<int>(EnvelopeState::attack)] = attack;
    rates_[static_cast<int>(EnvelopeState::decay)] = nominal_rate(r.decay_rate, r.scale);
    rates_[static_cast<int>(EnvelopeState::sustain)] = r.sustained ? 0 : release;
    rates_[static_cast<int>(EnvelopeState::release)] = release;
    instant_attack_ = attack >= 60;
    // SL 15 means 93 dB, so it compares with the top five bits of the level.
    sustain_level_ = r.sustain_level == 15 ? 31 : r.sustain_level;
}

}  // namespace machine::opl2
