// The one path from the player to the sound chip.
#pragma once

#include <cstdint>

#include "platform/hardware.h"

namespace player {

// The chip registers the player writes per channel c (kFnumLow + c, ...), or per operator
// at the channel's modulator offset m (kCarrierLevel + m is its carrier's).
using platform::ym3812::kFnumLow;
using platform::ym3812::kKeyOnBlockFnum;
inline constexpr std::uint8_t kCarrierLevel =
    platform::ym3812::kKslTotalLevel + platform::ym3812::kCarrier;

inline std::uint8_t channel_register(std::uint8_t base, int c) {
    return static_cast<std::uint8_t>(base + c);
}

// Index, then value; unless no_write_delay is 1, six status reads after the index and a
// timer wait after the value give the chip the time it needs between writes.
void opl_write(std::uint8_t reg, std::uint8_t value);

// Waits until the high byte of timer channel 0's running count has moved on.
void pit_wait();

}  // namespace player
