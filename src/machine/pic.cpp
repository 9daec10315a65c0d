/*
 * Keeps the interrupt controller's request and in-service bits in step: acknowledge moves a line
 * from irr_ to isr_, where it holds back itself and lower priorities in pending() until an
 * end-of-interrupt command clears it.
 */
#include "machine/pic.h"

#include "platform/hardware.h"

namespace machine {

namespace pic = platform::pic;

void Pic::write_command(std::uint8_t value) {
    if (pic::is_icw1(value)) return;  // the BIOS's setup is kept
    if (pic::is_ocw3(value)) {
        if (pic::ocw3_read_register(value)) read_isr_ = pic::ocw3_reads_isr(value);
        return;
    }
    switch (pic::ocw2_operation(value)) {
        case pic::kNonSpecificEoi:
            // The lowest set bit has the highest priority: isr_ 0x03 becomes 0x02, and an isr_ of
            // 0 stays unchanged.
            for (int line = 0; line < 8; ++line) {
                if (isr_ & (1u << line)) {
                    isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << line));
                    return;
                }
            }
            break;
        case pic::kSpecificEoi:
            isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << pic::ocw2_level(value)));
            break;
        default: break;
    }
}

void Pic::acknowledge(int line) {
    const unsigned bit = 1u << line;
    irr_ = static_cast<std::uint8_t>(irr_ & ~bit);
    isr_ = static_cast<std::uint8_t>(isr_ | bit);
}

}  // namespace machine
