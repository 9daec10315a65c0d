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
// first) and the top cymbal operator (channel 8's second), and the hi-hat's and the snare
// drum's noise bits. The cymbal reads no noise.
struct RhythmPhases {
    std::uint16_t hi_hat, snare, cymbal;
};

constexpr RhythmPhases rhythm_phases(std::uint16_t hi_hat, std::uint16_t cymbal, bool hh_noise,
                                     bool sd_noise) {
    const auto bit = [](std::uint16_t phase, int n) { return ((phase >> n) & 1) != 0; };
    const bool x = (bit(hi_hat, 2) != bit(hi_hat, 7)) || (bit(hi_hat, 3) != bit(cymbal, 5)) ||
                   (bit(cymbal, 3) != bit(cymbal, 5));
    const bool h8 = bit(hi_hat, 8);
    return {
        .hi_hat = static_cast<std::uint16_t>((x ? 512 : 0) + ((x != hh_noise) ? 0xD0 : 0x34)),
        .snare = static_cast<std::uint16_t>((h8 ? 512 : 0) + ((h8 != sd_noise) ? 256 : 0)),
        .cymbal = static_cast<std::uint16_t>((x ? 512 : 0) + 256),
    };
}

}  // namespace machine::opl2
