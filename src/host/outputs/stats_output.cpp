// --stats: what a recording counted, one "name value" line each on standard output, so that
// a script can check a long run against the clock's own arithmetic.
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/outputs/output_kind.h"

namespace host {

namespace {

// The most memory this process has held at once, in KiB.
std::uint64_t peak_resident_kib() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<std::uint64_t>(usage.ru_maxrss);  // Linux counts it in KiB
}

class StatsOutput final : public RecorderOutput {
public:
    unsigned takes() const override { return kSamples; }
    void on_samples(std::span<const std::int16_t> block) override { samples_ += block.size(); }
    void finish() override {}
    std::vector<Output*> files() override { return {}; }
    // The figures, then the peak memory as it is when they are written.
    void report(const RunEnd& end, const RecordReport& to) override {
        const auto line = [out = to.figures](const char* name, std::uint64_t value) {
            std::fprintf(out, "%s %llu\n", name, static_cast<unsigned long long>(value));
        };
        line("clock_cycles", end.end_cycle);  // crystal cycles from power-on to the exit
        line("frames", end.frames);
        line("timer_interrupts", end.timer_interrupts);
        line("samples", samples_);  // the chip's, at its own rate
        line("peak_rss_kib", peak_resident_kib());
        if (std::fflush(to.figures) != 0 || std::ferror(to.figures)) {
            const std::string why =
                std::string("cannot write the figures to standard output: ") + std::strerror(errno);
            if (errno == EPIPE) throw PipeClosed(why);
            throw HostError(why);
        }
    }

private:
    std::uint64_t samples_ = 0;
};

class StatsKind final : public OutputKind {
public:
    std::vector<OutputOption> options() override {
        return {{"--stats", "",
                 "Print the run's figures on standard output, one \"name value\" line each: "
                 "clock_cycles, frames, timer_interrupts, samples, peak_rss_kib",
                 &asked_}};
    }
    bool asked() const override { return asked_; }
    // The figures follow the run on standard output, where they would end a file's bytes.
    std::vector<std::pair<std::string, std::filesystem::path>> paths() const override {
        return {{"--stats", "-"}};
    }
    std::unique_ptr<RecorderOutput> open(const RecordPlan&) override {
        return std::make_unique<StatsOutput>();
    }

private:
    bool asked_ = false;
};

}  // namespace

std::unique_ptr<OutputKind> stats_output() { return std::make_unique<StatsKind>(); }

}  // namespace host
