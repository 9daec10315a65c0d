// retrace-tool record: the program on the virtual PC, unpaced, into files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct RecordOptions {
    // The clock time at which Esc is pressed; without it, Esc is pressed as the song ends
    // its last pass of `loops`.
    std::optional<double> seconds;
    std::optional<unsigned> loops;  // 1 if not given; only without `seconds`
    std::optional<std::filesystem::path> wav;
    std::optional<int> rate;  // --wav's sample rate; the chip's own, 49,716 Hz, if not given
    double fade = 0.0;        // seconds at the end of --wav faded out
    std::optional<std::filesystem::path> vgm;
    std::optional<std::filesystem::path> frames;  // a directory
    std::string frames_scale = "1x1";             // or "5x6", square pixels as screenshots
    std::optional<std::filesystem::path> video;
    std::optional<unsigned> video_fps;  // the VGA's own frame rate if not given
    std::optional<std::filesystem::path> trace;
    std::vector<std::string> screenshots;          // "SECONDS:FILE"
    std::optional<std::filesystem::path> module;   // played instead of the embedded one
    std::optional<std::filesystem::path> message;  // plain text, typed instead of ours
    bool progress = false;                         // a progress line on standard error
    bool list_written = false;                     // and at the end, the files written
    bool stats = false;  // the run's counts and peak memory on standard output
};

// Returns the program's return code; throws UsageError or HostError.
int record(const RecordOptions& options);

}  // namespace host
