#include "player/interrupts.h"

#include "platform/platform.h"

namespace player {

namespace {
constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint16_t kPicMask = 0x21;
constexpr std::uint8_t kAllLines = 0xFF;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr std::uint16_t kPitControl = 0x43;
constexpr std::uint8_t kChannel0LowHighMode3 = 0x36;
}  // namespace

std::uint8_t mask_all_lines() {
    const std::uint8_t mask = platform::in8(kPicMask);
    platform::out8(kPicMask, kAllLines);
    return mask;
}

void restore_mask(std::uint8_t mask) { platform::out8(kPicMask, mask); }

void end_of_interrupt() { platform::out8(kPicCommand, kEndOfInterrupt); }

void program_timer(std::uint16_t divisor) {
    platform::out8(kPitControl, kChannel0LowHighMode3);
    platform::out8(kPitData0, static_cast<std::uint8_t>(divisor));
    platform::out8(kPitData0, static_cast<std::uint8_t>(divisor >> 8));
}

}  // namespace player
