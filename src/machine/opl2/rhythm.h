// Rhythm mode's own parts: the noise generator and the phases of the hi-hat, snare drum
// and top cymbal, made from bits of two operators' phases and the noise.
#pragma once

#include <cstdint>

namespace machine::opl2 {

// A 23-bit LFSR on x^23 + x^9 + 1, shifted left once per slot, 18 times a pass.
class NoiseGenerator {
public:
    // The register at slot 0's turn of the pass.
    std::uint32_t state() const { return state_; }
    // The 18 shifts of one pass at once. Bit 22 of each step's register lands at the top
    // of what is shifted in; the feedback from bit 8 reaches back into bits the same pass
    // shifted in for the last nine steps.
    void end_sample() {
        const std::uint32_t upper = ((state_ >> 5) ^ (state_ << 9)) & 0x3FE00;
        const std::uint32_t lower = ((state_ >> 5) & 0x1FF) ^ (upper >> 9);
        state_ = ((state_ << 18) | upper | lower) & 0x7FFFFF;
    }

private:
    // Reset does not clear the register, so at pass 0 it holds whatever the time since
    // power-on made of it. This is its value for the power-on and reset that the envelope
    // timer's and the LFOs' phases at pass 0 come from: 442,370 steps from all zeros, the
    // first of which forces a one in. Bit 22 feeds back, so it never returns to zero.
    std::uint32_t state_ = 0x7D2DD6;
};

// The noise bits the voices read, from the register at slot 0's turn: each reads bit 22
// at its own turn, after as many shifts as its slot number.
constexpr bool hi_hat_noise(std::uint32_t noise) { return ((noise >> (22 - 13)) & 1) != 0; }
constexpr bool snare_noise(std::uint32_t noise) { return ((noise >> (22 - 16)) & 1) != 0; }

// The rhythm phases, from the 10-bit phase outputs of the hi-hat operator (channel 7's
// first, slot 13) and the top cymbal operator (channel 8's second, slot 17), and the
// noise bits. Both the hi-hat and the cymbal take the half of the cycle from one bit made
// of three of the hi-hat operator's phase bits and two of the cymbal operator's.
constexpr bool rhythm_upper_half(std::uint16_t hi_hat, std::uint16_t cymbal) {
    const auto bit = [](std::uint16_t phase, int n) { return ((phase >> n) & 1) != 0; };
    return (bit(hi_hat, 2) != bit(hi_hat, 7)) || (bit(hi_hat, 3) != bit(cymbal, 5)) ||
           (bit(cymbal, 3) != bit(cymbal, 5));
}

// The hi-hat's turn comes before the cymbal operator's, so it reads the cymbal's bits from
// a latch: `latched_cymbal` is what slot 17 left there (see Synth).
constexpr std::uint16_t hi_hat_phase(std::uint16_t hi_hat, std::uint16_t latched_cymbal,
                                     bool noise) {
    const bool upper = rhythm_upper_half(hi_hat, latched_cymbal);
    return static_cast<std::uint16_t>((upper ? 512 : 0) + (upper != noise ? 0xD0 : 0x34));
}

// The snare drum follows the hi-hat operator's bit 8 and its own noise bit.
constexpr std::uint16_t snare_phase(std::uint16_t hi_hat, bool noise) {
    const bool h8 = ((hi_hat >> 8) & 1) != 0;
    return static_cast<std::uint16_t>((h8 ? 512 : 0) + (h8 != noise ? 256 : 0));
}

// The cymbal reads its own phase of this pass, and no noise.
constexpr std::uint16_t cymbal_phase(std::uint16_t hi_hat, std::uint16_t cymbal) {
    return static_cast<std::uint16_t>((rhythm_upper_half(hi_hat, cymbal) ? 512 : 0) + 256);
}

}  // namespace machine::opl2
