// The virtual PC's devices as a program sees them through the platform interface.
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "machine/clock.h"
#include "machine/headless.h"
#include "platform/platform.h"
#include "support/recording_bus.h"

namespace {

using machine::Cycles;
using testing_support::BoundPc;

constexpr Cycles kSecond = machine::kOscillatorHzNum / machine::kOscillatorHzDen;

void program_timer(std::uint16_t divisor) {
    platform::out8(0x43, 0x36);
    platform::out8(0x40, static_cast<std::uint8_t>(divisor));
    platform::out8(0x40, static_cast<std::uint8_t>(divisor >> 8));
}

std::uint16_t read_count() {
    const std::uint8_t low = platform::in8(0x40);
    const std::uint8_t high = platform::in8(0x40);
    return static_cast<std::uint16_t>(high << 8 | low);
}

int g_ticks = 0;
bool g_send_eoi = true;
void counting_handler() {
    ++g_ticks;
    if (g_send_eoi) platform::out8(0x20, 0x20);
}

struct PcTest : ::testing::Test {
    BoundPc bound;
    machine::Pc& pc = *bound.pc;
    void SetUp() override {
        g_ticks = 0;
        g_send_eoi = true;
    }
    void install_counter() {
        platform::disable_interrupts();
        platform::write_vector(8, platform::handler_address(counting_handler));
        platform::enable_interrupts();
    }
};

TEST_F(PcTest, TimerCountFallsByTwoAndRestartsFromTheDivisor) {
    program_timer(200);
    std::vector<std::uint16_t> counts;
    for (int i = 0; i < 200; ++i) counts.push_back(read_count());
    bool restarted = false;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(counts[i] % 2, 0u) << i;
        EXPECT_LE(counts[i], 200u) << i;
        EXPECT_GT(counts[i], 0u) << i;
        if (i > 0 && counts[i] > counts[i - 1]) restarted = true;
    }
    EXPECT_NE(counts.front(), counts.back());
    EXPECT_TRUE(restarted);
}

TEST_F(PcTest, DivisorZeroCountsFrom65536) {
    program_timer(0);
    const std::uint16_t first = read_count();
    EXPECT_GT(first, 65000u);  // 65,536 reads as 0 only on the very first clock
    pc.idle_until(pc.now() + 6 * machine::kCyclesPerPitClock * 1000);
    const std::uint16_t later = read_count();
    EXPECT_LT(later, first);
    EXPECT_EQ(later % 2, 0u);
}

TEST_F(PcTest, TicksComeOncePerTimerPeriod) {
    install_counter();
    platform::disable_interrupts();
    program_timer(17039);
    platform::enable_interrupts();
    const Cycles start = pc.now();
    pc.idle_until(start + 100 * kSecond);
    // 1,193,182 / 17,039 = 70.03 a second.
    EXPECT_NEAR(g_ticks, 100 * 1193181.818 / 17039, 1.0);
}

TEST_F(PcTest, ControlWordRaisesTheTickWhenItLiftsAnOutputThatWasLow) {
    // A control word sets OUT high at once; from the low half of a square wave that is
    // a rising edge, and IRQ 0 sees it. The player's first programming can cost a tick.
    constexpr std::uint16_t kDivisor = 1000;
    constexpr Cycles kPeriod = kDivisor * machine::kCyclesPerPitClock;
    struct Case {
        Cycles into_period;
        int extra_ticks;
    };
    for (const Case c : {Case{kPeriod / 4, 0}, Case{3 * kPeriod / 4, 1}}) {
        install_counter();
        program_timer(kDivisor);
        pc.idle_until(pc.pit().next_edge());
        const int ticks = g_ticks;
        pc.idle_until(pc.now() + c.into_period);
        EXPECT_EQ(g_ticks, ticks);
        platform::out8(0x43, 0x36);
        EXPECT_EQ(g_ticks, ticks + c.extra_ticks) << c.into_period << " cycles into a period";
    }
}

TEST_F(PcTest, BiosRoutineCountsTheDayAt18Point2PerSecond) {
    const std::uint32_t before = pc.day_ticks();
    pc.idle_until(pc.now() + 60 * kSecond);
    EXPECT_NEAR((pc.day_ticks() - before) / 60.0, 18.2065, 0.02);
    EXPECT_EQ(pc.pic().isr(), 0) << "the BIOS routine ends its interrupt";
}

TEST_F(PcTest, MaskedLineHoldsTheTickUntilUnmasked) {
    install_counter();
    platform::out8(0x21, 0xFF);
    pc.idle_until(pc.now() + kSecond);
    EXPECT_EQ(g_ticks, 0);
    platform::out8(0x21, 0x00);
    EXPECT_EQ(g_ticks, 1) << "the request waited in the controller and came at once";
}

TEST_F(PcTest, MissingEndOfInterruptHoldsTheNextTick) {
    g_send_eoi = false;
    install_counter();
    pc.idle_until(pc.now() + kSecond);
    EXPECT_EQ(g_ticks, 1);
    platform::out8(0x20, 0x20);
    pc.idle_until(pc.now() + kSecond / 10);
    EXPECT_EQ(g_ticks, 2);
}

TEST_F(PcTest, DisabledInterruptsHoldTheTick) {
    install_counter();
    platform::disable_interrupts();
    pc.idle_until(pc.now() + kSecond);
    EXPECT_EQ(g_ticks, 0);
    platform::enable_interrupts();
    EXPECT_EQ(g_ticks, 1);
}

TEST(Pic, PendingLineIsTheHighestPriorityRequestAboveEverythingInService) {
    struct Case {
        std::vector<int> requested, in_service;
        std::uint8_t mask;
        int pending;
    };
    const Case cases[] = {
        {{}, {}, 0x00, -1},      {{0}, {}, 0x00, 0},   {{0}, {}, 0x01, -1},  // masked
        {{0, 1}, {}, 0x01, 1},                          // the masked line lets the next one through
        {{7}, {}, 0x00, 7},      {{1}, {0}, 0x00, -1},  // a higher priority is in service
        {{2}, {2}, 0x00, -1},                           // the same line is in service
        {{0}, {1}, 0x00, 0},                            // a higher priority interrupts a lower one
        {{3, 6}, {5}, 0x08, -1},                        // 3 masked, 6 below the 5 in service
    };
    for (const Case& c : cases) {
        machine::Pic pic;
        for (int line : c.in_service) {
            pic.raise(line);
            pic.acknowledge(line);
        }
        for (int line : c.requested) pic.raise(line);
        pic.write_mask(c.mask);
        EXPECT_EQ(pic.pending(), c.pending) << "mask " << int{c.mask} << ", first request "
                                            << (c.requested.empty() ? -1 : c.requested.front());
    }
}

TEST_F(PcTest, RestoredVectorPutsTheBiosRoutineBack) {
    const platform::FarPtr bios = platform::read_vector(8);
    EXPECT_EQ(bios, machine::kBiosTimerRoutine);
    install_counter();
    const std::uint32_t day = pc.day_ticks();
    pc.idle_until(pc.now() + kSecond);
    EXPECT_EQ(pc.day_ticks(), day) << "our handler does not pass the tick on";
    EXPECT_GT(g_ticks, 10);

    platform::disable_interrupts();
    platform::write_vector(8, bios);
    platform::enable_interrupts();
    const int ticks = g_ticks;
    pc.idle_until(pc.now() + kSecond);
    EXPECT_EQ(g_ticks, ticks);
    EXPECT_GE(pc.day_ticks() - day, 18u);
}

TEST_F(PcTest, HandlerAddressIsStableAndInTheProgramSegment) {
    const platform::FarPtr a = platform::handler_address(counting_handler);
    EXPECT_EQ(a.segment, machine::kProgramSegment);
    EXPECT_EQ(platform::handler_address(counting_handler), a);
}

TEST_F(PcTest, VectorToNowhereIsAFault) {
    platform::write_vector(8, {0x1234, 0x5678});
    EXPECT_THROW(pc.idle_until(pc.now() + kSecond), machine::MachineFault);
}

TEST_F(PcTest, DeadlineStopsTheRunWhenTheClockReachesIt) {
    // Set between two device events, the deadline must not wait for the next of them.
    const Cycles deadline = pc.now() + 1000;
    pc.set_deadline(deadline);
    EXPECT_THROW(pc.idle_until(deadline + 1000), machine::MachineFault);
    EXPECT_EQ(pc.now(), deadline);
}

TEST_F(PcTest, RetraceBitIsSetOnceAFrameForTwoLines) {
    // Sample Input Status 1 for one virtual second and time each run of the bit.
    int retraces = 0;
    bool was = (platform::in8(0x3DA) & 0x08) != 0;
    Cycles began = 0;
    std::vector<Cycles> lengths;
    const Cycles end = pc.now() + kSecond;
    while (pc.now() < end) {
        const bool is = (platform::in8(0x3DA) & 0x08) != 0;
        if (is && !was) {
            ++retraces;
            began = pc.now();
        }
        if (!is && was && began) lengths.push_back(pc.now() - began);
        was = is;
    }
    EXPECT_NEAR(retraces, 70, 1);
    // Two lines of 800 dots at 25.175 MHz are 910 crystal cycles.
    for (Cycles length : lengths) EXPECT_NEAR(static_cast<double>(length), 910.0, 15.0);
}

TEST_F(PcTest, FramesComeAt70Point086PerSecond) {
    platform::bios_set_video_mode(0x0D);
    std::vector<machine::Frame> frames;
    pc.vga().set_frame_listener([&](const machine::Frame& f) { frames.push_back(f); });
    pc.idle_until(10 * kSecond);
    ASSERT_GE(frames.size(), 700u);
    EXPECT_LE(frames.size(), 701u);
    const double seconds =
        machine::cycles_to_seconds(frames.back().retrace_cycle - frames.front().retrace_cycle);
    EXPECT_NEAR(static_cast<double>(frames.size() - 1) / seconds, 70.086, 0.001);
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].number, i);
}

TEST_F(PcTest, StartAddressWrittenMidFrameShowsFromTheNextFrameOn) {
    platform::bios_set_video_mode(0x0D);
    std::vector<std::uint16_t> shown;
    pc.vga().set_frame_listener([&](const machine::Frame& f) { shown.push_back(f.start_address); });
    // Wait for a retrace to begin, then go half a frame on.
    while (platform::in8(0x3DA) & 0x08) {
    }
    while (!(platform::in8(0x3DA) & 0x08)) {
    }
    const std::size_t at_write = shown.size();
    pc.idle_until(pc.now() + machine::retrace_start(1) / 2);
    platform::out16(0x3D4, 0x1F0C);
    platform::out16(0x3D4, 0x680D);
    pc.idle_until(pc.now() + 3 * machine::retrace_start(1));
    ASSERT_GE(shown.size(), at_write + 3);
    EXPECT_EQ(shown[at_write], 0) << "the frame under way when it was written";
    EXPECT_EQ(shown[at_write + 1], 0x1F68);
    EXPECT_EQ(shown[at_write + 2], 0x1F68);
}

TEST_F(PcTest, WordPortWriteSendsLowByteThenHighByteToTheNextPort) {
    platform::out16(0x3C4, 0x0502);  // Sequencer index 2 (Map Mask) = 5
    EXPECT_EQ(pc.vga().map_mask(), 0x05);
    platform::out16(0x3CE, 0x0304);  // Graphics Controller index 4 (Read Map Select) = 3
    EXPECT_EQ(pc.vga().read_map_select(), 3);
    const auto writes = bound.bus.port_writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].width, 16);
    EXPECT_EQ(writes[0].value, 0x0502u);
}

TEST_F(PcTest, VideoMemoryPlanesFollowMapMaskAndReadMapSelect) {
    platform::bios_set_video_mode(0x0D);
    platform::out16(0x3C4, 0x0502);  // planes 0 and 2
    platform::video_write32(0xFFFE, 0x44332211);
    EXPECT_EQ(pc.vga().plane(0)[0xFFFE], 0x11);
    EXPECT_EQ(pc.vga().plane(0)[0xFFFF], 0x22);
    EXPECT_EQ(pc.vga().plane(0)[0x0000], 0x33) << "offsets wrap within the segment";
    EXPECT_EQ(pc.vga().plane(2)[0x0001], 0x44);
    EXPECT_EQ(pc.vga().plane(1)[0xFFFE], 0x00);
    platform::out16(0x3CE, 0x0204);
    EXPECT_EQ(platform::video_read16(0xFFFE), 0x2211);
    platform::out16(0x3CE, 0x0104);
    EXPECT_EQ(platform::video_read8(0xFFFE), 0x00);
}

TEST_F(PcTest, SetModeClearsThePlanesAndTheStartAddress) {
    platform::out16(0x3C4, 0x0F02);
    platform::video_write8(1234, 0xAA);
    platform::out16(0x3D4, 0x120C);
    platform::bios_set_video_mode(0x0D);
    for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(pc.vga().plane(k)[1234], 0) << k;
    EXPECT_EQ(pc.vga().start_address(), 0);
}

TEST_F(PcTest, DacIndexAdvancesAfterBlue) {
    platform::out8(0x3C8, 5);
    for (std::uint8_t v : std::to_array<std::uint8_t>({1, 2, 3, 4, 5, 6})) platform::out8(0x3C9, v);
    EXPECT_EQ(pc.vga().dac(5), (machine::Rgb6{1, 2, 3}));
    EXPECT_EQ(pc.vga().dac(6), (machine::Rgb6{4, 5, 6}));
}

TEST_F(PcTest, FrameShowsAttributeValuesThroughTheMode0DhMapping) {
    platform::bios_set_video_mode(0x0D);
    platform::out8(0x3C8, 16);
    for (std::uint8_t v : std::to_array<std::uint8_t>({40, 0, 30})) platform::out8(0x3C9, v);
    platform::out16(0x3C4, 0x0902);  // planes 0 and 3: value 9
    platform::video_write8(0, 0x80);
    machine::Frame frame{};
    pc.vga().snapshot(frame);
    EXPECT_EQ(frame.pixels[0], 9);
    EXPECT_EQ(frame.pixels[1], 0);
    EXPECT_EQ(frame.colours[8], (machine::Rgb6{40, 0, 30})) << "value 8 shows DAC entry 16";
}

TEST_F(PcTest, KeyboardPortHoldsTheLastScanCode) {
    pc.keyboard().schedule(pc.now() + 1000, 0x1E);
    pc.keyboard().schedule(pc.now() + 2000, 0x9E);
    EXPECT_EQ(platform::in8(0x60), 0x00);
    pc.idle_until(pc.now() + 1500);
    EXPECT_EQ(platform::in8(0x60), 0x1E);
    pc.idle_until(pc.now() + 1500);
    EXPECT_EQ(platform::in8(0x60), 0x9E);
    EXPECT_EQ(platform::in8(0x60), 0x9E);
}

TEST_F(PcTest, ChipWritesAreLoggedWithTheirClockTime) {
    platform::out8(0x388, 0xB0);
    platform::out8(0x389, 0x31);
    ASSERT_EQ(pc.opl2().writes().size(), 1u);
    EXPECT_EQ(pc.opl2().writes()[0], (machine::ChipWrite{pc.now(), 0xB0, 0x31}));
    EXPECT_EQ(pc.opl2().reg(0xB0), 0x31);
    EXPECT_EQ(platform::in8(0x388) & 0x1F, 0x06);

    pc.opl2().set_keep_writes(false);
    platform::out8(0x389, 0x11);
    EXPECT_EQ(pc.opl2().writes().size(), 1u) << "a long run keeps no log";
    EXPECT_EQ(pc.opl2().reg(0xB0), 0x11) << "but the write still reaches the chip";
}

void terminate_with_seven() { platform::dos_terminate(7); }

TEST(PcRun, DosTerminateEndsTheRunWithItsCode) {
    auto pc = std::make_unique<machine::Pc>();
    EXPECT_EQ(pc->run(terminate_with_seven), 7);
}

void poll_the_display_then_terminate() {
    for (int i = 0; i < 10'000; ++i) platform::in8(0x3DA);
    platform::dos_terminate(0);
}

TEST(PcRun, HeadlessRunHandsOverEverySampleUpToItsEnd) {
    const machine::HeadlessResult run =
        machine::run_headless(poll_the_display_then_terminate, machine::HeadlessOptions{});
    EXPECT_EQ(run.return_code, 0);
    EXPECT_GE(run.end_cycle, 10'000 * machine::kPortAccessCycles);
    EXPECT_EQ(run.samples.size(), run.end_cycle / machine::kCyclesPerSample);
}

}  // namespace
