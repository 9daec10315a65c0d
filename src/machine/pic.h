// Intel 8259 interrupt controller (the master one, IRQ 0-7), as the BIOS initialised it:
// edge-triggered requests, fully nested priority (IRQ 0 highest), vectors 08h-0Fh. Of its
// commands only the non-specific EOI is modelled, the one the BIOS and the program send;
// reads of the command port give the requests, as they do after the BIOS's set-up.
#pragma once

#include <bit>
#include <cstdint>

namespace machine {

class Pic {
public:
    void raise(int line) { irr_ |= static_cast<std::uint8_t>(1u << line); }

    // False for a command that is not modelled, which has then changed nothing.
    [[nodiscard]] bool write_command(std::uint8_t value);
    void write_mask(std::uint8_t value) { imr_ = value; }
    std::uint8_t read_mask() const { return imr_; }
    std::uint8_t read_command() const { return irr_; }

    // The line the CPU would be interrupted by now, or -1: requested, unmasked, and
    // nothing of equal or higher priority in service. Asked at every instruction
    // boundary, so it is kept inline and without a loop.
    int pending() const {
        const unsigned requested = irr_ & ~unsigned{imr_} & 0xFFu;
        if (requested == 0) return -1;
        const int line = std::countr_zero(requested);
        return (isr_ & ((2u << line) - 1)) ? -1 : line;
    }
    // INTA: the request becomes in service.
    void acknowledge(int line);

    std::uint8_t isr() const { return isr_; }

private:
    std::uint8_t irr_ = 0;
    std::uint8_t isr_ = 0;
    std::uint8_t imr_ = 0xB8;  // what a PC BIOS leaves: timer, keyboard, cascade, floppy open
};

}  // namespace machine
