#include "machine/pic.h"

#include "platform/hardware.h"

namespace machine {

namespace pic = platform::pic;

bool Pic::write_command(std::uint8_t value) {
    if (!pic::is_non_specific_eoi(value)) return false;
    for (int line = 0; line < 8; ++line) {
        if (isr_ & (1u << line)) {
            isr_ = static_cast<std::uint8_t>(isr_ & ~(1u << line));
            break;
        }
    }
    return true;
}

void Pic::acknowledge(int line) {
    const unsigned bit = 1u << line;
    irr_ = static_cast<std::uint8_t>(irr_ & ~bit);
    isr_ = static_cast<std::uint8_t>(isr_ | bit);
}

}  // namespace machine
