// retrace play: YM3812 logs played live in the window, one after another, through the
// synthesizer: a run of the player (host/play/play_run.h) whose sinks are the window's
// picture and sound, paced by the sound device as the demo is.
#pragma once

#include <filesystem>
#include <vector>

#include "host/play/log_player.h"

namespace host {

// The logs named (files, playlists, folders), in turn. Returns 0 once the list has played
// or the window is closed; 2 if none of the logs could be played, each named on standard
// error; 1 without a display. Throws UsageError for options out of range.
int run_player(const std::vector<std::filesystem::path>& named, const PlayOptions& options);

}  // namespace host
