// vgm2wav: a VGM log's YM3812 writes (command 0x5A) rendered through the synthesizer
// from the chip's reset state, mono 16-bit at 49,716 Hz.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "machine/clock.h"

namespace host {

// Renders `file` (a whole VGM image) and hands the samples to `sink` in blocks, in order.
// A write at log time t (in 1/44,100 s from the first command) takes effect just before
// output sample vgm::chip_samples_at(t), floor((t + 1/2) x 3,125 / 2,772); the output
// ends at the end command's time.
// Throws UsageError, naming the offset or the header field, for a file that is not VGM,
// has a bad data offset, or holds a command that is unknown or cut short.
void render_vgm(std::span<const std::uint8_t> file,
                const std::function<void(std::span<const std::int16_t>)>& sink);

// What a log holds for the chip rendered and for the others, found as render_vgm would
// find it (with the same errors).
struct VgmContents {
    std::uint64_t ym3812_writes = 0;
    std::uint64_t log_samples = 0;  // how long it plays: its waits, in 1/44,100 s
    // Commands for other chips, by chip (or by command, for one the format does not tie
    // to a named chip), in the order they first appear.
    std::vector<std::pair<std::string, std::uint64_t>> skipped;
};
VgmContents scan_vgm(std::span<const std::uint8_t> file);

// Reads IN (a VGM file, or one gzipped) and writes OUT as WAV at `rate` (resampled when
// it is not the chip's 49,716 Hz); OUT appears only when complete. Commands for other
// chips are skipped with a warning line on `warnings`. A UsageError, with nothing
// written, for a rate outside 8,000 to 192,000 Hz, an OUT that is IN itself, a file that
// read_vgm_file or render_vgm refuses, and a log with no writes for the YM3812 while it
// has commands for other chips or names no YM3812 in its header, or whose waits add up to
// more than a day; a log of more than an hour is told of on `warnings` first. The GD3
// tag's title becomes the WAV's. With `progress`, a long log shows a progress line on
// standard error.
void vgm2wav(const std::filesystem::path& in, const std::filesystem::path& out, int rate,
             std::ostream& warnings, bool progress = false);

}  // namespace host
