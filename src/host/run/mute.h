// What the number keys do to the channels left unheard, in every front end: 1 to 9 (chip
// channels 0 to 8) mute a channel or hear it again, with Shift hear that channel alone,
// and 0 hears them all again. Bit c of a mask: channel c is muted.
#pragma once

#include <cstdint>

#include "machine/opl2/tables.h"

namespace host {

// `channel` -1 is the 0 key.
constexpr std::uint16_t muted_after(std::uint16_t muted, int channel, bool solo) {
    constexpr std::uint16_t kAll = (1u << machine::opl2::kChannels) - 1;
    if (channel < 0) return 0;
    if (solo) return static_cast<std::uint16_t>(kAll & ~(1u << channel));
    return static_cast<std::uint16_t>(muted ^ (1u << channel));
}

}  // namespace host
