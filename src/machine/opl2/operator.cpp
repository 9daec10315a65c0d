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
    const std::uint16_t f = registers.fnum();
    const std::uint8_t b = registers.rB0.block();
    const Reg20 r20 = registers.r20;

    attenuation_base = static_cast<std::uint16_t>(
        4 * registers.r40.total_level() + key_scale_level(f, b, registers.r40.key_scale_level()));
    tremolo_shift = registers.rBD.deep_tremolo() ? 2 : 4;
    tremolo_mask = r20.tremolo() ? 0xFF : 0;
    phase.set_frequency(f, b, kMultiplierTimesTwo[r20.multiplier()], r20.vibrato(),
                        registers.rBD.deep_vibrato());

    // NTS picks which F-number bit joins the block in the key-scale value.
    const unsigned note_bit = (f >> (note_select ? 8u : 9u)) & 1u;
    const auto scale_value = static_cast<std::uint8_t>((unsigned{b} << 1) | note_bit);
    envelope.set_registers({
        .attack_rate = registers.r60.attack_rate(),
        .decay_rate = registers.r60.decay_rate(),
        .sustain_level = registers.r80.sustain_level(),
        .release_rate = registers.r80.release_rate(),
        .sustained = r20.sustained(),
        .scale = static_cast<std::uint8_t>(r20.key_scale_rate() ? scale_value : scale_value >> 2),
    });
}

}  // namespace machine::opl2
