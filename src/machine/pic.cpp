#include "machine/pic.h"

namespace machine {

void Pic::write_command(std::uint8_t value) {
    if ((value & 0x18) == 0x08) {  // OCW3: choose what a read of port 0x20 returns
        if (value & 0x02) read_isr_ = (value & 0x01) != 0;
        return;
    }
    if ((value & 0x18) != 0x00) return;  // ICW1: the BIOS's setup is kept
    const int op = value >> 5;           // OCW2
    if (op == 1) {                       // non-specific EOI: the highest in service ends
        for (int line = 0; line < 8; ++line) {
            if (isr_ & (1u << line)) {
                isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << line));
                return;
            }
        }
    } else if (op == 3) {  // specific EOI
        isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << (value & 7)));
    }
}

void Pic::acknowledge(int line) {
    const unsigned bit = 1u << line;
    irr_ = static_cast<std::uint8_t>(irr_ & ~bit);
    isr_ = static_cast<std::uint8_t>(isr_ | bit);
}

}  // namespace machine
