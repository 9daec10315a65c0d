#include "object3d/trig.h"

namespace object3d {

std::int16_t sin_deg(std::int16_t angle) {
    if (angle >= 0) return sine_table[static_cast<std::size_t>(angle)];
    return static_cast<std::int16_t>(-sine_table[static_cast<std::size_t>(-angle)]);
}

std::int16_t cos_deg(std::int16_t angle) {
    auto s = static_cast<std::int16_t>(angle + 90);
    if (s > 360) s = static_cast<std::int16_t>(s - 360);
    return sin_deg(s);
}

std::int16_t fx_mul(std::int16_t a, std::int16_t b) {
    // The original keeps bits 8 to 15 of the 32-bit product and fills the high byte from
    // its sign, rather than shifting the whole product.
    const std::int32_t product = std::int32_t{a} * std::int32_t{b};
    const auto low = static_cast<std::uint8_t>(static_cast<std::uint32_t>(product) >> 8);
    const std::uint8_t high = product < 0 ? 0xFF : 0x00;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8 | low));
}

}  // namespace object3d
