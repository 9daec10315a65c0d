// The song as the player itself plays it: the player alone on a virtual PC of its own,
// the picture left out and no sound rendered, watched tick by tick. How long a pass
// lasts, what it plays and how long a tick's work takes come from the player's own walk
// of the song, jumps, breaks and speed changes included, so that nothing here can differ
// from what the program plays.
#pragma once

#include <cstdint>
#include <set>
#include <span>

#include "machine/access.h"
#include "machine/clock.h"

namespace host {

// How long a valid module's song plays, in the player's ticks: the first pass, from the
// start until the song comes back to a row it has played, and each pass after it, from
// that row round to it again, which differs from the first when the song comes back to
// a later position or at another speed.
struct SongPasses {
    unsigned long first_ticks;
    unsigned long later_ticks;
    double tick_rate;  // ticks a second, as the module's divisor sets the timer
    unsigned long ticks(unsigned passes) const {
        return passes == 0 ? 0 : first_ticks + (passes - 1) * later_ticks;
    }
};

// One tick of the player: the row playing and the tick within it, both from 0.
struct TickWork {
    unsigned position = 0;
    unsigned pattern = 0;
    unsigned row = 0;
    unsigned tick = 0;
    // From the tick's programming of the timer, which starts the next period, to the
    // handler's return.
    machine::Cycles cycles = 0;
    // The next tick was due before this one had returned: the program in front got no
    // time in between.
    bool overran = false;
};

struct SongRun {
    SongPasses passes;
    // Of the first pass: rows played, and the patterns, instruments and effects that
    // they use.
    unsigned rows = 0;
    std::set<unsigned> patterns, instruments, effects;
    // The longest tick of the first two passes, and the time from one tick to the next
    // that the module's divisor sets.
    TickWork longest;
    machine::Cycles tick_period = 0;
    // False when the tick limit ended the run first: then the passes are not known.
    bool whole = true;
};

// Plays a module that data::check_module found valid through its first pass and one
// pass after it, or until `tick_limit` ticks have been played, whichever comes first: a
// limit is for the fuzzer, whose every input must take a moment, where a pass may last
// 4 million ticks. The program's state is left as the run left it: a program run loads
// afresh.
inline constexpr unsigned long kNoTickLimit = ~0ul;
SongRun run_song(std::span<const std::uint8_t> image, unsigned long tick_limit = kNoTickLimit);

// A control word for timer channel 0 that sets how it counts, as the player writes one
// as it starts and as each tick begins; a latch command only reads the count.
bool programs_timer_channel_0(const machine::Access& access);

}  // namespace host
