// retrace: the program on the virtual PC, in a window with sound, at the pace of the
// sound device: a run (host/run/run.h) whose sinks are the window's picture and sound and
// whose pacing is the window's events and the device's queue. The window's own keys (full
// screen, screenshot, pause, mute) never reach the program; paused, the run is halted.
#pragma once

namespace host {

// Returns the program's return code; 1 if no window can be opened.
// With `inspect`, the inspector is shown from the start.
int run_window(bool inspect = false);

}  // namespace host
