#include "machine/opl2/operator.h"

#include <algorithm>

namespace machine::opl2 {

namespace {

// The KSL term in envelope units: 4 x base shifted by the register's slope choice,
// whose order is 0, 3, 1.5 and 6 dB per octave.
unsigned key_scale_level(std::uint16_t fnum, std::uint8_t block, unsigned ksl) {
    if (ksl == 0) return 0;
    const int base = std::max(0, kKeyScaleRom[fnum >> 6] + 8 * block - 64);
    constexpr unsigned kShift[4] = {0, 1, 2, 0};
    return (static_cast<unsigned>(base) * 4) >> kShift[ksl];
}

}  // namespace

void Operator::update(bool note_select) {
    const std::uint16_t f = fnum();
    const std::uint8_t b = block();
    const bool am = (reg20 & 0x80) != 0;
    const bool vibrato = (reg20 & 0x40) != 0;
    const bool sustained = (reg20 & 0x20) != 0;
    const bool scale_rates = (reg20 & 0x10) != 0;

    attenuation_base =
        static_cast<std::uint16_t>(4 * (reg40 & 0x3F) + key_scale_level(f, b, reg40 >> 6));
    tremolo_shift = deep_tremolo ? 2 : 4;
    tremolo_mask = am ? 0xFF : 0;
    phase.set_frequency(f, b, kMultiplierTimesTwo[reg20 & 0x0F], vibrato, deep_vibrato);

    // NTS picks which F-number bit joins the block in the key-scale value.
    const unsigned note_bit = (f >> (note_select ? 8u : 9u)) & 1u;
    const auto scale_value = static_cast<std::uint8_t>((unsigned{b} << 1) | note_bit);
    envelope.set_registers({
        .attack_rate = static_cast<std::uint8_t>(reg60 >> 4),
        .decay_rate = static_cast<std::uint8_t>(reg60 & 0x0F),
        .sustain_level = static_cast<std::uint8_t>(reg80 >> 4),
        .release_rate = static_cast<std::uint8_t>(reg80 & 0x0F),
        .sustained = sustained,
        .scale = static_cast<std::uint8_t>(scale_rates ? scale_value : scale_value >> 2),
    });
}

}  // namespace machine::opl2
