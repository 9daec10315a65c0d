// The sound chip on its two ports: every register write handed over with its clock time,
// and to the synthesizer at the master clock it fell on.
#include "machine/opl2_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "machine/clock.h"
#include "machine/opl2/write_timing.h"
#include "pc_fixture.h"
#include "platform/platform.h"

namespace machine_test {
namespace {

using ChipPorts = PcTest;

TEST_F(ChipPorts, ChipWritesGoToTheListenerWithTheirClockTime) {
    std::vector<machine::ChipWrite> heard;
    pc.opl2().set_write_listener([&heard](const machine::ChipWrite& w) { heard.push_back(w); });
    platform::out8(0x388, 0xB0);
    platform::out8(0x389, 0x31);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (machine::ChipWrite{pc.now(), 0xB0, 0x31}));
    EXPECT_EQ(platform::in8(0x388) & 0x1F, 0x06);

    // Timer 1 from 0xFF overflows after one count of 80 us, and says so in the status.
    pc.opl2().set_write_listener(nullptr);
    platform::out8(0x388, 0x02);
    platform::out8(0x389, 0xFF);
    platform::out8(0x388, 0x04);
    platform::out8(0x389, 0x01);
    EXPECT_EQ(heard.size(), 1u) << "with no one listening nothing is kept";
    pc.idle_until(pc.now() + machine::milliseconds_to_cycles(1));
    EXPECT_EQ(platform::in8(0x388) & 0xE0, 0xC0) << "but the writes still reach the chip";
}

using machine::Cycles;
using machine::kCyclesPerSample;

// Channel 3's carrier keyed at full level from cycle 0, then a new TL written at `at`;
// the first sample that differs from the same run without that write.
int first_changed_sample(Cycles at) {
    const auto run = [at](bool write_level) {
        machine::Opl2Device chip;
        Cycles now = 0;
        const auto write = [&chip, &now](std::uint8_t reg, std::uint8_t value) {
            chip.write_index(reg);
            chip.write_data(now, value);
            now += 100;
        };
        write(0x2B, 0x21);
        write(0x6B, 0xF0);
        write(0xA3, 0x44);
        write(0xB3, 0x32);
        if (write_level) {
            now = at;
            write(0x4B, 0x10);
        }
        chip.render_until(at + 8 * kCyclesPerSample);
        return chip.take_samples();
    };
    const auto changed = run(true);
    const auto plain = run(false);
    for (std::size_t i = 0; i < changed.size(); ++i)
        if (changed[i] != plain[i]) return static_cast<int>(i);
    return -1;
}

TEST(ChipTiming, WritesTakeEffectByTheirMasterClockInThePass) {
    // Slot 9 takes a level written by master clock 25 of pass p from pass p + 1, and one
    // written a clock later from p + 2. A master clock is four crystal cycles.
    constexpr Cycles kPass = 100 * kCyclesPerSample;
    EXPECT_EQ(first_changed_sample(kPass + 4 * 24 + 1), 101);
    EXPECT_EQ(first_changed_sample(kPass + 4 * 25), 101);
    EXPECT_EQ(first_changed_sample(kPass + 4 * 26), 102);
    // A pulse that starts between two master clocks is first seen at the later one.
    EXPECT_EQ(first_changed_sample(kPass + 4 * 25 + 1), 102);
    EXPECT_EQ(first_changed_sample(kPass + 4 * 25 + 3), 102);
}

TEST(ChipTiming, APulseInThePassesLastMasterClockActsAsTheNextPassesFirst) {
    // Slot 9's level from pass p + 2 whether written in pass p's last clock, between it
    // and pass p + 1's first, or at that first clock: rounding up must not wrap back to
    // pass p's start, which would give p + 1.
    constexpr Cycles kNext = 101 * kCyclesPerSample;
    EXPECT_EQ(first_changed_sample(kNext - 4), 102);
    EXPECT_EQ(first_changed_sample(kNext - 1), 102);
    EXPECT_EQ(first_changed_sample(kNext), 102);
}

TEST(ChipVoices, VoicesAreKeptFromTheCycleTheyAreAskedForOn) {
    // The samples before that cycle are made first, without them; so are those before the
    // cycle they are given up at, with them.
    machine::Opl2Device chip;
    chip.render_until(10 * kCyclesPerSample);
    EXPECT_EQ(chip.take_samples().size(), 10u);
    chip.set_keep_voices(50 * kCyclesPerSample + 7, true);
    EXPECT_EQ(chip.take_samples().size(), 40u);
    chip.render_until(80 * kCyclesPerSample);
    chip.set_keep_voices(90 * kCyclesPerSample, false);
    chip.render_until(100 * kCyclesPerSample);
    EXPECT_EQ(chip.take_samples().size(), 50u);
    for (const auto& voice : chip.take_voices()) EXPECT_EQ(voice.size(), 40u);
}

TEST(ChipTiming, ClockSeventyTwoIsTheNextPassesClockZero) {
    using machine::opl2::WriteTiming;
    const WriteTiming end = WriteTiming::at_clock(72), next = WriteTiming::at_clock(0);
    for (int slot = 0; slot < 18; ++slot) {
        EXPECT_EQ(end.operator_register(slot), next.operator_register(slot) + 1) << slot;
        EXPECT_EQ(end.depth(slot), next.depth(slot) + 1) << slot;
    }
    for (int channel = 0; channel < 9; ++channel) {
        EXPECT_EQ(end.frequency(channel, false), next.frequency(channel, false) + 1) << channel;
        EXPECT_EQ(end.frequency(channel, true), next.frequency(channel, true) + 1) << channel;
        EXPECT_EQ(end.connection(channel), next.connection(channel) + 1) << channel;
        EXPECT_EQ(end.feedback(channel), next.feedback(channel) + 1) << channel;
    }
    EXPECT_EQ(end.rhythm(), next.rhythm() + 1);
}

}  // namespace
}  // namespace machine_test
