/*
 * Wraps the interrupt mask and timer ports; a caller keeps the mask from mask_all_lines and passes
 * it to restore_mask once its changes are done.
 */
#include "player/interrupts.h"

#include "platform/hardware.h"
#include "platform/platform.h"

namespace player {

namespace {
namespace pic = platform::pic;
namespace pit = platform::pit;
}  // namespace

std::uint8_t mask_all_lines() {
    const std::uint8_t mask = platform::in8(pic::kData);
    platform::out8(pic::kData, pic::kMaskAll);
    return mask;
}

void restore_mask(std::uint8_t mask) { platform::out8(pic::kData, mask); }

void end_of_interrupt() { platform::out8(pic::kCommand, pic::kNonSpecificEoi); }

void program_timer(std::uint16_t divisor) {
    // The control word comes to 0x36 and makes the counter expect two bytes, low first, so both
    // writes must follow in this order.
    platform::out8(pit::kControlWord, pit::control_word(0, pit::kLowThenHigh, pit::kSquareWave));
    platform::out8(pit::kCounter0, static_cast<std::uint8_t>(divisor));
    platform::out8(pit::kCounter0, static_cast<std::uint8_t>(divisor >> 8));
}

}  // namespace player
