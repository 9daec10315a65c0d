// The one run that every front end plugs into: the program on a virtual PC of its own, the
// keys fed to it, and what it makes (frames, sound, each chip voice's own sound, chip
// writes, port accesses) handed to the sinks plugged in, at the pace of a pacing policy.
// The window, the page, the recorder, check-module, the fuzz targets and the tests are
// each a set of sinks and a pacing.
//
// Where the host gets control. The program owns its loop, as it did under DOS: run() calls
// its entry and nothing returns until it terminates through DOS. The host is handed control
// at one moment only, the start of each vertical retrace, when the VGA hands over the frame
// just shown; that is the front ends' main loop. There, in this order: every sink takes the
// frame; the sound up to the retrace is rendered and every sink that takes sound (or the
// voices, while one wants them) has it; then the pacing has its turn (a front end's
// events, its sleep while the PC is ahead of the listener), and while the run is halted
// the program waits right there, inside its own retrace poll, for as long as the halt
// lasts. Between two retraces the sinks see the chip writes and the accesses as the PC
// makes them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/run/keys.h"
#include "host/run/pacing.h"
#include "host/run/sink.h"
#include "machine/clock.h"
#include "machine/pc.h"

namespace host {

class Run {
public:
    // The program's own entry by default; the song's tools run the music alone.
    explicit Run(void (*entry)() = nullptr);
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run();

    // Sinks are handed things in the order they were added; they must outlive run().
    void add(Sink& sink) { sinks_.push_back(&sink); }
    // None: unpaced, as fast as the host goes.
    void set_pacing(Pacing* pacing) { pacing_ = pacing; }

    // The program from its entry to its DOS terminate. Throws what the PC or a sink throws:
    // machine::DeadlinePassed for a run still going at its deadline.
    RunEnd run();

    // A key event for the program: now, or at a clock time to come, through the feed that
    // spaces codes as a typist would (KeyFeed).
    void press(std::uint8_t code) { keys_.send(pc_->now(), code); }
    void press_at(machine::Cycles at, std::uint8_t code) { keys_.send(at, code); }
    // A run still going at this clock time is stopped with machine::DeadlinePassed.
    void set_deadline(machine::Cycles deadline) { pc_->set_deadline(deadline); }

    // Halted, the program stands still at the next retrace, and with it the clock, until
    // the pacing, from its events, lets it go on.
    void set_halted(bool halted) { halted_ = halted; }
    bool halted() const { return halted_; }

    // The chip's channels left out of what is heard from now on (bit c: channel c, its
    // drums with it in rhythm mode): every sink of sound has them left out, and nothing
    // else changes.
    void set_muted(std::uint16_t channels);
    std::uint16_t muted() const { return muted_; }

    machine::Cycles now() const { return pc_->now(); }
    std::uint64_t frames() const { return frames_; }
    // For the sinks that look inside the machine, and for the runs that set it up.
    machine::Pc& pc() { return *pc_; }

private:
    class Fanout;
    void on_retrace(const machine::ShownFrame& shown);
    // The sound up to `until` made and handed over.
    void pass_sound(machine::Cycles until);
    void keep_voices_if_wanted(machine::Cycles now);

    void (*entry_)();
    std::unique_ptr<machine::Pc> pc_ = std::make_unique<machine::Pc>();
    KeyFeed keys_{pc_->keyboard()};
    std::vector<Sink*> sinks_;
    std::vector<Sink*> sound_sinks_;
    std::vector<Sink*> voice_sinks_;
    std::unique_ptr<Fanout> fanout_;
    Pacing* pacing_ = nullptr;
    bool halted_ = false;
    std::uint16_t muted_ = 0;
    std::uint64_t frames_ = 0;
};

}  // namespace host
