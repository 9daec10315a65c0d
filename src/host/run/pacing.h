// How a front end keeps the virtual PC at the pace of the listener. With sound playing, the
// sound waiting to be played is the measure: the PC runs while less than the target is
// queued and the front end sleeps while more is. That ties the clock to the sound
// device's crystal, so picture and sound stay together however long it runs, and a host
// that fell behind simply finds the queue short and carries on from there. Without sound,
// the host's clock is the measure, anchored at one moment; a host that falls far behind
// takes a new anchor instead of racing through the lost time.
#pragma once

#include <cstddef>

namespace host {

// How a run keeps to its listener's time: unpaced (no pacing at all: the recorder, the
// tests, the fuzzers), paced by a sound device or the page's audio, paced by the host's
// clock, or halted. The demo's run (run.h) and the player's (host/play) hand control to it
// once every sink has had the moment's picture and sound.
class Pacing {
public:
    virtual ~Pacing() = default;
    // The front end's turn: its events, and a sleep while the run is ahead of the listener
    // (Pacer below).
    virtual void pace() = 0;
    // While the run is halted, called over and over in place of pace(): a short wait for
    // the events that end the halt.
    virtual void wait_halted() = 0;
};

// The sound queue is held around this much, in seconds: with a frame's worth (14 ms) of
// sound added at a time and the device taking ~10 ms blocks, it stays within 20 to 80 ms.
inline constexpr double kSoundQueueTarget = 0.045;
// A host this far behind its clock gives up the lost time; a sound device that takes
// nothing for this long no longer holds the frame back.
inline constexpr double kMaxLag = 0.25;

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

// The front end's sound at the moment the pacing asks.
struct SoundQueue {
    enum class State {
        none,     // no sound: none could be opened, it has gone, or it is not allowed yet
        held,     // opened, and waiting to be started
        playing,  // taking samples as it plays them
    };
    State state = State::none;
    std::size_t queued = 0;  // samples at the chip's rate handed over and not yet played
};

// What the pacing asks of a front end.
class PacedFrontEnd {
public:
    virtual ~PacedFrontEnd() = default;
    virtual SoundQueue sound() = 0;
    // The held sound plays from now on.
    virtual void start_sound() {}
    virtual double host_seconds() = 0;
    virtual void sleep(double seconds) = 0;
};

class Pacer {
public:
    // At every frame: sleeps, through the front end, until the PC, at `virtual_seconds`,
    // may run on.
    void pace(PacedFrontEnd& front_end, double virtual_seconds);
    // After the PC stood still while the host's clock ran on (a pause), the clock's pace
    // starts afresh, rather than the PC racing to make up the time.
    void restart() { clock_ = WallClockPacer(); }

private:
    WallClockPacer clock_;
};

}  // namespace host
