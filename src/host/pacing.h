// How the window front end keeps the virtual PC at the pace of the listener. With a sound
// device, the sound waiting to be played is the measure: the PC runs while less than the
// target is queued and the front end sleeps while more is. That ties the clock to the
// sound card's crystal, so picture and sound stay together however long it runs, and a
// host that fell behind simply finds the queue short and carries on from there. Without
// sound, the host's clock is the measure, anchored at one moment; a host that falls far
// behind takes a new anchor instead of racing through the lost time.
#pragma once

#include <cstddef>

namespace host {

// The sound queue is held around this much, in seconds: with a frame's worth (14 ms) of
// sound added at a time and the device taking ~10 ms blocks, it stays within 20 to 80 ms.
inline constexpr double kSoundQueueTarget = 0.045;
// A host this far behind its clock gives up the lost time.
inline constexpr double kMaxLag = 0.25;

// Seconds to sleep before the PC may run on, with `queued` samples at `rate` waiting.
double sound_paced_wait(std::size_t queued, double rate);

class WallClockPacer {
public:
    // Seconds to sleep before the PC, at `virtual_seconds`, may run on, with the host's
    // clock at `host_seconds`.
    double wait(double virtual_seconds, double host_seconds);

private:
    bool anchored_ = false;
    double virtual_anchor_ = 0.0;
    double host_anchor_ = 0.0;
};

}  // namespace host
