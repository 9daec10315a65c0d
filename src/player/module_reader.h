// The player's view of the module: every read goes through a 16-bit position, so sums
// past 65,535 wrap and no read can leave the image.
#pragma once

#include <cstdint>

#include "data/module.h"
#include "data/module_format.h"
#include "player/player.h"

namespace player {

static_assert(data::kPositionSpace == 0x10000, "every 16-bit position must lie in the image");

using data::kCellSize;

inline std::uint8_t module_byte(Position at) { return data::module_image[at]; }
inline std::uint8_t module_byte(Position at, unsigned offset) {
    return module_byte(static_cast<Position>(at + offset));
}

// Row 0 of the pattern that the order list holds at `order_pos`.
inline Position pattern_start() {
    const std::uint8_t pattern = module_byte(state.order_list, state.order_pos);
    return static_cast<Position>(state.pattern_data +
                                 data::pattern_offset(pattern, state.channel_count));
}

}  // namespace player
