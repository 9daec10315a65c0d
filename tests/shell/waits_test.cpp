// The program's waits (the retrace bit between pages, the keyboard port once a pass) skipped
// by the virtual PC and made read by read: twenty seconds of the demo, keys pressed on the
// way, give the same frames, sound, chip writes and bus, access for access.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/run/headless.h"
#include "shell/shell.h"

namespace {

using machine::Cycles;

constexpr Cycles kSecond = machine::kOscillatorHzNum / machine::kOscillatorHzDen;

// 64-bit FNV-1a over everything a run made, in order: the frames and the bus are too large
// to keep whole for twenty seconds.
class Digest {
public:
    template <class T>
    void add(const T& value) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof value; ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001B3;
        ++items_;
    }
    friend bool operator==(const Digest&, const Digest&) = default;
    std::uint64_t items() const { return items_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325;
    std::uint64_t items_ = 0;
};

class BusDigest : public machine::AccessObserver {
public:
    void on_access(const machine::Access& a) override {
        // Field by field: the record's padding holds nothing.
        digest.add(a.cycle);
        digest.add(a.kind);
        digest.add(a.width);
        digest.add(a.address);
        digest.add(a.value);
    }
    Digest digest;
};

struct Made {
    int return_code;
    Cycles end;
    Digest frames;
    Digest bus;
    std::vector<std::int16_t> samples;
    std::vector<machine::ChipWrite> chip_writes;
};

Made run(bool skip_polls) {
    machine::HeadlessOptions options;
    // A key pressed and released mid-run, then Esc.
    options.keys = {{7 * kSecond, 0x1E}, {7 * kSecond + kSecond / 5, 0x9E}, {20 * kSecond, 0x01}};
    options.deadline = 30 * kSecond;
    options.skip_polls = skip_polls;
    BusDigest bus;
    options.observer = &bus;
    Made made{};
    options.on_frame = [&](const machine::Frame& f) {
        made.frames.add(f.number);
        made.frames.add(f.retrace_cycle);
        made.frames.add(f.start_address);
        made.frames.add(f.pixels);
        made.frames.add(f.colours);
    };
    options.on_samples = [&](std::span<const std::int16_t> block) {
        made.samples.insert(made.samples.end(), block.begin(), block.end());
    };
    const machine::HeadlessResult result = machine::run_headless(shell::run_program, options);
    made.return_code = result.return_code;
    made.end = result.end_cycle;
    made.bus = bus.digest;
    made.chip_writes = result.chip_writes;
    return made;
}

TEST(Waits, SkippedAndReadByReadTheProgramMakesTheSame) {
    const Made each = run(false);
    const Made skipped = run(true);
    EXPECT_EQ(each.return_code, 0);
    EXPECT_GT(each.end, 20 * kSecond);
    EXPECT_EQ(skipped.end, each.end);
    EXPECT_GE(each.frames.items(), 5 * 20 * 70u) << "five items a frame, 70 frames a second";
    EXPECT_TRUE(skipped.frames == each.frames);
    EXPECT_GT(each.bus.items(), 5 * 1'000'000u);
    EXPECT_TRUE(skipped.bus == each.bus);
    EXPECT_EQ(skipped.samples, each.samples);
    EXPECT_FALSE(each.chip_writes.empty());
    EXPECT_EQ(skipped.chip_writes, each.chip_writes);
}

}  // namespace
