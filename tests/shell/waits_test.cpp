// The program's waits (the retrace bit between pages, the keyboard port once a pass) skipped
// by the virtual PC and made read by read: twenty seconds of the demo, keys pressed on the
// way, give the same frames, sound, chip writes and bus, access for access.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/run/run.h"
#include "shell/shell.h"
#include "support/run_record.h"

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

// Every frame, as a digest.
struct FrameDigest final : host::Sink {
    void on_retrace(const machine::ShownFrame& shown) override {
        const machine::Frame& f = shown.frame();
        digest.add(f.number);
        digest.add(f.retrace_cycle);
        digest.add(f.start_address);
        digest.add(f.pixels);
        digest.add(f.colours);
    }
    Digest digest;
};

Made run(bool skip_polls) {
    host::Run run;
    // A key pressed and released mid-run, then Esc.
    run.press_at(7 * kSecond, 0x1E);
    run.press_at(7 * kSecond + kSecond / 5, 0x9E);
    run.press_at(20 * kSecond, 0x01);
    run.set_deadline(30 * kSecond);
    run.pc().set_skip_polls(skip_polls);
    BusDigest bus;
    testing_support::Watching watching(bus);
    FrameDigest frames;
    testing_support::RunRecord record;
    run.add(watching);
    run.add(frames);
    run.add(record);
    const host::RunEnd end = run.run();
    return {.return_code = end.return_code,
            .end = end.end_cycle,
            .frames = frames.digest,
            .bus = bus.digest,
            .samples = record.sound,
            .chip_writes = record.writes};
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
