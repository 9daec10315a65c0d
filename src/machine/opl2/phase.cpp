#include "machine/opl2/phase.h"

namespace machine::opl2 {

namespace {

// The vibrato's offset to the F-number in eighths of the cycle: 0, half, full, half, 0,
// then the same below. The chip forms the halves and quarters by shifting the top three
// F-number bits, so fractions are lost.
int vibrato_offset(std::uint16_t fnum, bool deep, unsigned position) {
    const int range = fnum >> 7;
    const int shift = deep ? 0 : 1;
    int offset = 0;
    switch (position & 3) {
        case 1:
        case 3: offset = range >> (1 + shift); break;
        case 2: offset = range >> shift; break;
        default: break;
    }
    return position >= 4 ? -offset : offset;
}

// The increment the chip adds per sample: two truncating halvings, after the block shift
// and after the multiplier.
std::uint32_t increment(std::uint16_t fnum, std::uint8_t block, std::uint8_t m2, bool vibrato,
                        bool deep_vibrato, unsigned vibrato_position) {
    // A raised F-number may pass 1023 without wrapping; a lowered one never goes below 0
    // because the offset is at most the F-number's own top bits.
    const int offset = vibrato ? vibrato_offset(fnum, deep_vibrato, vibrato_position) : 0;
    const auto effective = static_cast<std::uint32_t>(fnum + offset);
    const std::uint32_t base = (effective << block) >> 1;
    return (base * m2) >> 1;
}

}  // namespace

void PhaseGenerator::set_frequency(std::uint16_t fnum, std::uint8_t block, std::uint8_t m2,
                                   bool vibrato, bool deep_vibrato) {
    for (unsigned p = 0; p < kVibratoPositions; ++p)
        increments_[p] = increment(fnum, block, m2, vibrato, deep_vibrato, p);
}

}  // namespace machine::opl2
