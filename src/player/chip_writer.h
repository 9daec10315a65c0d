// The one path from the player to the sound chip.
#pragma once

#include <cstdint>

namespace player {

// Index, then value; unless no_write_delay is 1, six status reads after the index and a
// timer wait after the value give the chip the time it needs between writes.
void opl_write(std::uint8_t reg, std::uint8_t value);

// Waits until the high byte of timer channel 0's running count has moved on.
void pit_wait();

}  // namespace player
