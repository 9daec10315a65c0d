#include "host/outputs/run_stats.h"

#include <sys/resource.h>

namespace host {

std::uint64_t peak_resident_kib() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<std::uint64_t>(usage.ru_maxrss);  // Linux counts it in KiB
}

void print_stats(const RunStats& stats, std::FILE* out) {
    const auto line = [out](const char* name, std::uint64_t value) {
        std::fprintf(out, "%s %llu\n", name, static_cast<unsigned long long>(value));
    };
    line("clock_cycles", stats.clock_cycles);
    line("frames", stats.frames);
    line("timer_interrupts", stats.timer_interrupts);
    line("samples", stats.samples);
    line("peak_rss_kib", peak_resident_kib());
}

}  // namespace host
