// vgm2wav: a VGM log's YM3812 writes rendered through the synthesizer from the chip's
// reset state, 16-bit at 49,716 Hz: mono, or stereo for a log of two chips (the first on
// the left). A log with a loop plays it as players do (host/play/log_player.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "host/formats/vgm_log.h"
#include "host/play/log_player.h"
#include "machine/clock.h"

namespace host {

// Renders `file` (a whole VGM image) and hands the samples to `sink` in blocks, in order.
// A write at log time t (in 1/44,100 s from the first command) takes effect just before
// output sample vgm::chip_samples_at(t), floor((t + 1/2) x 3,125 / 2,772); the output ends at the
// end command's time, or after the loop's passes. Throws UsageError, naming the offset or the
// header field, for a file that is not VGM, has a bad data offset, or holds a command that is
// unknown or cut short.
void render_vgm(std::span<const std::uint8_t> file,
                const std::function<void(std::span<const std::int16_t>)>& sink,
                PlayOptions play = {});

// What a log holds for the chips rendered and for the others, with render_vgm's errors.
VgmContents scan_vgm(std::span<const std::uint8_t> file);

// Reads IN (a VGM file, or one gzipped) and writes OUT as WAV at `rate` (resampled when
// it is not the chip's 49,716 Hz); OUT appears only when complete. Commands for other
// chips are skipped with a warning line on `warnings`. A UsageError, with nothing
// written, for a rate outside 8,000 to 192,000 Hz, an OUT that is IN itself, a file that
// read_vgm_file or render_vgm refuses, and a log with no writes for the YM3812 while it
// has commands for other chips or names no YM3812 in its header, or that plays for more
// than a day; one that plays for more than an hour is told of on `warnings` first. The GD3
// tag's title becomes the WAV's. With `progress`, a long log shows a progress line on
// standard error.
// With `channels`, each voice's sound also goes into that directory, as record --channels
// writes it (host/outputs/voice_wavs.h), placed together with OUT; a UsageError for a log
// of two chips.
void vgm2wav(const std::filesystem::path& in, const std::filesystem::path& out, int rate,
             std::ostream& warnings, bool progress = false, PlayOptions play = {},
             const std::optional<std::filesystem::path>& channels = {});

}  // namespace host
