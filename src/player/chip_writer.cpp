/*
 * Paces writes to the sound chip with port reads and the timer's running count, so the delay
 * relies on counter 0 running.
 */
#include "player/chip_writer.h"

#include "platform/hardware.h"
#include "platform/platform.h"
#include "player/player.h"

namespace player {

namespace {
namespace ym3812 = platform::ym3812;
namespace pit = platform::pit;
constexpr int kStatusReads = 6;
}  // namespace

void pit_wait() {
    platform::in8(pit::kCounter0);  // low byte, not looked at
    const std::uint8_t high = platform::in8(pit::kCounter0);
    const auto next = static_cast<std::uint8_t>(high + 1);
    std::uint8_t now;
    do {
        // Reads go in low, high pairs to stay in step with the counter's byte order. With high at
        // 0x40, both 0x40 and 0x41 keep waiting and 0x3F ends it.
        platform::in8(pit::kCounter0);
        now = platform::in8(pit::kCounter0);
    } while (now == high || now == next);
}

void opl_write(std::uint8_t reg, std::uint8_t value) {
    platform::out8(ym3812::kAddress, reg);
    if (state.no_write_delay != 1)
        for (int i = 0; i < kStatusReads; ++i) platform::in8(ym3812::kAddress);
    platform::out8(ym3812::kData, value);
    if (state.no_write_delay != 1) pit_wait();
}

}  // namespace player
