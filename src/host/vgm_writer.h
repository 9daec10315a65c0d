// The chip's register writes as a VGM 1.51 log: a 0x80-byte header naming a YM3812 at its
// 3,579,545 Hz clock, the writes with the waits between them in 1/44,100 s, a loop point
// if asked for, and a GD3 tag.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "machine/clock.h"
#include "machine/opl2_device.h"

namespace host {

// VGM's sample clock: 44,100 Hz. Samples before cycle c, rounded down:
// c x 44,100 / (157,500,000 / 11) = c x 77 / 25,000.
constexpr std::uint64_t vgm_samples_at(machine::Cycles cycle) { return cycle * 77 / 25'000; }

// `writes` in time order; `end` is the clock time at which the log stops. With
// `loop_start`, players go on from there at the end.
std::vector<unsigned char> encode_vgm(std::span<const machine::ChipWrite> writes,
                                      machine::Cycles end, std::u16string_view title,
                                      std::optional<machine::Cycles> loop_start = {});

}  // namespace host
