#include "host/run/song_run.h"

#include <memory>
#include <vector>

#include "data/module.h"
#include "data/module_format.h"
#include "host/run/run.h"
#include "host/run/sink.h"
#include "platform/hardware.h"
#include "player/module_reader.h"
#include "player/player.h"
#include "shell/shell.h"

namespace host {

namespace {

// Watches the player's ticks from the accesses they make. Each tick programs the timer
// first, before anything else it does, and ends by giving back the interrupt mask; at
// the programming the player's state still shows the tick it is about to play.
class TickWatch final : public Sink {
public:
    explicit TickWatch(unsigned long tick_limit)
        : tick_limit_(tick_limit), seen_(256 * data::kRowsPerPattern, false) {}

    unsigned takes() const override { return kAccesses; }
    void start(Run& run) override { run_ = &run; }

    void on_access(const machine::Access& access) override {
        if (done_) return;
        if (programs_timer_channel_0(access)) {
            // The first is the start's: tick 0 is a timer period away.
            if (++programmings_ == 1) return;
            if (programmings_ - 2 == tick_limit_) {
                result_.whole = false;
                end(access.cycle);
                return;
            }
            tick_start_ = access.cycle;
            in_tick_ = true;
            if (player::state.tick == 0) row_begins(programmings_ - 2, access.cycle);
            playing_.tick = player::state.tick;
        } else if (in_tick_ && access.kind == machine::Access::Kind::port_out &&
                   access.address == platform::pic::kData) {
            in_tick_ = false;
            const machine::Cycles work = access.cycle - tick_start_;
            if (work <= result_.longest.cycles) return;
            result_.longest = playing_;
            result_.longest.cycles = work;
            result_.longest.overran = run_->pc().pic().pending() >= 0;
        }
    }
    // The foreground waits at the keyboard port, and the player on the timer's count:
    // neither programs the timer.
    void on_repeated_reads(const machine::Access&, std::uint64_t, machine::Cycles) override {}

    SongRun result() const { return result_; }

private:
    void row_begins(unsigned long tick, machine::Cycles now) {
        const player::PlayerState& s = player::state;
        const std::size_t row = std::size_t{s.order_pos} * data::kRowsPerPattern + s.row;
        const std::uint8_t pattern = data::module_image[data::kOrderListAt + s.order_pos];
        playing_ = {.position = s.order_pos, .pattern = pattern, .row = s.row};
        if (!first_pass_over_ && seen_[row]) {
            first_pass_over_ = true;
            result_.passes.first_ticks = tick;
            comes_back_to_ = row;
            came_back_at_ = tick;
        } else if (first_pass_over_ && row == comes_back_to_) {
            result_.passes.later_ticks = tick - came_back_at_;
            end(now);
        } else if (!first_pass_over_) {
            seen_[row] = true;
            ++result_.rows;
            result_.patterns.insert(pattern);
            for (unsigned k = 0; k < s.played_channels; ++k) {
                const auto cell = static_cast<player::Position>(s.row_ptr + data::kCellSize * k);
                const std::uint8_t instrument = player::module_byte(cell, data::kCellInstrument);
                const std::uint8_t effect =
                    data::effect_command(player::module_byte(cell, data::kCellEffect));
                if (instrument != 0) result_.instruments.insert(instrument);
                if (effect != 0 || player::module_byte(cell, data::kCellParam) != 0)
                    result_.effects.insert(effect);
            }
        }
    }

    void end(machine::Cycles now) {
        done_ = true;
        run_->press_at(now, platform::keyboard::kEscape);
    }

    Run* run_ = nullptr;
    unsigned long tick_limit_;
    SongRun result_;
    std::vector<bool> seen_;  // by position and row, in the first pass
    bool first_pass_over_ = false;
    std::size_t comes_back_to_ = 0;
    unsigned long came_back_at_ = 0;
    bool done_ = false;
    unsigned long programmings_ = 0;
    bool in_tick_ = false;
    machine::Cycles tick_start_ = 0;
    TickWork playing_;
};

}  // namespace

bool programs_timer_channel_0(const machine::Access& access) {
    namespace pit = platform::pit;
    if (access.kind != machine::Access::Kind::port_out || access.address != pit::kControlWord)
        return false;
    const auto control = static_cast<std::uint8_t>(access.value);
    return pit::counter_select(control) == 0 && pit::read_write(control) != pit::kCounterLatch;
}

SongRun run_song(std::span<const std::uint8_t> image, unsigned long tick_limit) {
    data::load_module_image(image);
    player::reset_state();
    Run song(shell::music_alone);
    // The player never starts the chip's timers, so its status reads need no sound made.
    song.pc().opl2().set_synthesis(false);
    TickWatch watch(tick_limit);
    song.add(watch);
    song.run();

    SongRun run = watch.result();
    const data::ModuleSettings s = data::read_settings(image);
    const unsigned divisor = s.timer_divisor == 0 ? 0x10000u : s.timer_divisor;
    run.tick_period = machine::Cycles{divisor} * machine::kCyclesPerPitClock;
    run.passes.tick_rate = static_cast<double>(machine::kOscillatorHzNum) /
                           static_cast<double>(machine::kOscillatorHzDen * run.tick_period);
    return run;
}

}  // namespace host
