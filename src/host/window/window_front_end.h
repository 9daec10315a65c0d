// retrace: the program on the virtual PC, in a window with sound, at the pace of the
// sound device. One thread: the program runs inside the PC, and the front end gets
// control at every start of vertical retrace, when the VGA hands over the frame just
// shown; there it passes on the sound, shows the frame, reads the host's events and
// sleeps as long as the virtual PC is ahead. The window's own keys (full screen,
// screenshot, pause, mute) are taken there and never reach the program; while paused,
// the front end keeps control and the virtual PC stands still.
#pragma once

namespace host {

// Returns the program's return code; 1 if no window can be opened.
int run_window();

}  // namespace host
