// Any bytes as a module: the checker, and for a module it accepts the song played as
// check-module plays it (its first few thousand ticks), what check-module says of it, and
// as many ticks of the player on the virtual PC, as record --module would play them. What the
// player does with a module the checker let through must stay inside the sanitizers' rules.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "data/module.h"
#include "data/module_check.h"
#include "host/run/run.h"
#include "host/run/sink.h"
#include "host/run/song_run.h"
#include "host/tools/check_module.h"
#include "machine/clock.h"
#include "platform/hardware.h"
#include "shell/shell.h"

namespace {

// Enough ticks for a song to reach its effects, jumps and wraps. The synthesizer's time
// goes with the clock, not the ticks: a module at the demo's 70 ticks a second stops at
// the time limit, and the fuzzer is left to find the faster timers (up to 2,330 ticks a
// second) that fit all of them in.
constexpr unsigned long kTicks = 3000;
constexpr machine::Cycles kTimeLimit = machine::milliseconds_to_cycles(1500);

// Esc, for the music alone, once the player has played its ticks or its time: each tick
// begins by programming the timer.
class TickLimit final : public host::Sink {
public:
    unsigned takes() const override { return kAccesses; }
    void start(host::Run& run) override { run_ = &run; }
    void on_access(const machine::Access& access) override {
        if (pressed_ || !host::programs_timer_channel_0(access)) return;
        if (++programmings_ <= kTicks && access.cycle < kTimeLimit) return;
        run_->press(platform::keyboard::kEscape);
        pressed_ = true;
    }
    void on_repeated_reads(const machine::Access&, std::uint64_t, machine::Cycles) override {}

private:
    host::Run* run_ = nullptr;
    unsigned long programmings_ = 0;
    bool pressed_ = false;
};

void play(std::span<const std::uint8_t> image) {
    data::use_module(image);
    shell::reset_program();
    host::Run run(shell::music_alone);
    TickLimit limit;
    run.add(limit);
    run.run();
    data::use_module({});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // read_module_file refuses a longer file before any check.
    if (size > host::kMaxModuleBytes) return -1;
    const std::span<const std::uint8_t> image(data, size);
    // The program's chip writes wait on the timer, as check-module and --module check.
    if (size == 0 || !data::check_module(image, 0).empty()) return 0;
    static_cast<void>(host::describe_module(image, host::run_song(image, kTicks)));
    play(image);
    return 0;
}
