// Test support: what a test keeps of a run, as a sink of it, and the usual run of the
// program with Esc pressed at a clock time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/run/run.h"
#include "host/run/sink.h"
#include "machine/access.h"
#include "machine/opl2_device.h"
#include "machine/vga.h"
#include "platform/hardware.h"

namespace testing_support {

// Every sample and chip write of the run, and each frame if asked for.
class RunRecord final : public host::Sink {
public:
    explicit RunRecord(bool keep_frames = false) : keep_frames_(keep_frames) {}

    unsigned takes() const override { return kSamples | kChipWrites; }
    void on_retrace(const machine::ShownFrame& shown) override {
        if (keep_frames_) frames.push_back(shown.frame());
    }
    void on_samples(std::span<const std::int16_t> block) override {
        sound.insert(sound.end(), block.begin(), block.end());
    }
    void on_chip_write(const machine::ChipWrite& write) override { writes.push_back(write); }
    void on_end(const host::RunEnd& run_end) override { end = run_end; }

    std::vector<std::int16_t> sound;
    std::vector<machine::ChipWrite> writes;
    std::vector<machine::Frame> frames;
    host::RunEnd end;

private:
    bool keep_frames_;
};

// A test's observer of the accesses (a recording bus, a watch) as a sink.
class Watching final : public host::Sink {
public:
    explicit Watching(machine::AccessObserver& observer) : observer_(observer) {}
    unsigned takes() const override { return kAccesses; }
    void on_access(const machine::Access& access) override { observer_.on_access(access); }
    void on_repeated_reads(const machine::Access& first, std::uint64_t count,
                           machine::Cycles interval) override {
        observer_.on_repeated_reads(first, count, interval);
    }

private:
    machine::AccessObserver& observer_;
};

// The program from its start, Esc pressed at `esc_at`, everything kept; `observer`, if
// given, sees every access.
inline RunRecord run_program_until_escape(machine::Cycles esc_at,
                                          machine::AccessObserver* observer = nullptr,
                                          bool keep_frames = false) {
    host::Run run;
    RunRecord record(keep_frames);
    run.add(record);
    std::optional<Watching> watching;
    if (observer) run.add(watching.emplace(*observer));
    run.press_at(esc_at, platform::keyboard::kEscape);
    run.run();
    return record;
}

}  // namespace testing_support
