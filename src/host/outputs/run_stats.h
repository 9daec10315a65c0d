// record --stats: what a recording counted, one "name value" line each, so that a script
// can check a long run against the clock's own arithmetic.
#pragma once

#include <cstdint>
#include <cstdio>

namespace host {

struct RunStats {
    std::uint64_t clock_cycles = 0;  // crystal cycles from power-on to the program's exit
    std::uint64_t frames = 0;        // vertical retraces
    std::uint64_t timer_interrupts = 0;
    std::uint64_t samples = 0;  // the chip's, at its own rate
};

// The most memory this process has held at once, in KiB.
std::uint64_t peak_resident_kib();

// The figures, then peak_rss_kib as it is when they are written.
void print_stats(const RunStats& stats, std::FILE* out);

}  // namespace host
