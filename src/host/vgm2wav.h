// vgm2wav: a VGM log's YM3812 writes (command 0x5A) rendered through the synthesizer
// from the chip's reset state, mono 16-bit at 49,716 Hz.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "machine/clock.h"

namespace host {

// Renders `file` (a whole VGM image) and hands the samples to `sink` in blocks, in order.
// A write at log time t (in 1/44,100 s from the first command) takes effect just before
// output sample floor(t x 49,716 / 44,100); the output ends at the end command's time.
// Throws UsageError for a file that is not VGM, is cut short or has a bad data offset.
void render_vgm(std::span<const std::uint8_t> file,
                const std::function<void(std::span<const std::int16_t>)>& sink);

// Reads IN, writes OUT as WAV at `rate` (resampled when it is not the chip's 49,716 Hz);
// OUT appears only when complete. A rate outside 8,000 to 192,000 Hz is a UsageError.
// With `progress`, a long log shows a progress line on standard error.
void vgm2wav(const std::filesystem::path& in, const std::filesystem::path& out,
             int rate = machine::kSampleRate, bool progress = false);

}  // namespace host
