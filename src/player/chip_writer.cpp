#include "player/chip_writer.h"

#include "platform/platform.h"
#include "player/interrupts.h"
#include "player/player.h"

namespace player {

namespace {
constexpr std::uint16_t kOplIndex = 0x388;  // also the status port
constexpr std::uint16_t kOplData = 0x389;
constexpr int kStatusReads = 6;
}  // namespace

void pit_wait() {
    platform::in8(kPitData0);  // low byte, not looked at
    const std::uint8_t high = platform::in8(kPitData0);
    const auto next = static_cast<std::uint8_t>(high + 1);
    std::uint8_t now;
    do {
        platform::in8(kPitData0);
        now = platform::in8(kPitData0);
    } while (now == high || now == next);
}

void opl_write(std::uint8_t reg, std::uint8_t value) {
    platform::out8(kOplIndex, reg);
    if (state.no_write_delay != 1)
        for (int i = 0; i < kStatusReads; ++i) platform::in8(kOplIndex);
    platform::out8(kOplData, value);
    if (state.no_write_delay != 1) pit_wait();
}

}  // namespace player
