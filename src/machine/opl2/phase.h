// The phase generator of one operator: a 19-bit accumulator stepped once a sample by an
// increment formed from the channel's F-number and block and the operator's multiplier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace machine::opl2 {

// One increment for every position of the vibrato's 8-step cycle, worked out when a
// register changes so the sample loop only indexes it.
class PhaseGenerator {
public:
    static constexpr unsigned kVibratoPositions = 8;

    // F-number `fnum`, `block`, the doubled multiplier `m2`, and the vibrato switch and
    // depth of this operator.
    void set_frequency(std::uint16_t fnum, std::uint8_t block, std::uint8_t m2, bool vibrato,
                       bool deep_vibrato);

    // The 10-bit phase this sample's waveform lookup starts from (before the step).
    std::uint16_t output() const { return static_cast<std::uint16_t>(accumulator_ >> 9); }

    // The key-on event clears the accumulator before the step is added.
    void advance(bool restart, std::uint32_t increment) {
        if (restart) accumulator_ = 0;
        accumulator_ = (accumulator_ + increment) & kAccumulatorMask;
    }
    std::uint32_t increment_at(unsigned vibrato_position) const {
        return increments_[vibrato_position];
    }
    void skip(std::uint32_t increment, std::size_t samples) {
        accumulator_ =
            static_cast<std::uint32_t>((accumulator_ + increment * samples) & kAccumulatorMask);
    }

private:
    static constexpr std::uint32_t kAccumulatorMask = (1u << 19) - 1;
    std::uint32_t accumulator_ = 0;
    std::array<std::uint32_t, kVibratoPositions> increments_{};
};

}  // namespace machine::opl2
