// Placeholder until the synthesizer lands: the interface the chip device drives.
#pragma once

#include <cstdint>
#include <span>

namespace machine::opl2 {

class Synth {
public:
    // A register write, placed on the bus `clock_in_pass` master clocks (0-71) into the
    // pass that makes the next sample generate() produces.
    void write(std::uint8_t reg, std::uint8_t value, unsigned clock_in_pass);
    // The status register as port 0x388 reads it now.
    std::uint8_t status() const;
    // The next out.size() output samples.
    void generate(std::span<std::int16_t> out);
};

}  // namespace machine::opl2
