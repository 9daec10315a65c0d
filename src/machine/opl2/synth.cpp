#include "machine/opl2/synth.h"

#include <algorithm>

namespace machine::opl2 {

void Synth::write(std::uint8_t, std::uint8_t, unsigned) {}
std::uint8_t Synth::status() const { return 0x06; }
void Synth::generate(std::span<std::int16_t> out) { std::fill(out.begin(), out.end(), 0); }

}  // namespace machine::opl2
