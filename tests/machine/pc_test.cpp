// The virtual PC around its devices: the interrupt flag, the vector table and the BIOS's
// timer routine, the port bus, the run's deadline and its end through DOS.
#include <gtest/gtest.h>

#include <memory>

#include "host/run/run.h"
#include "pc_fixture.h"
#include "platform/platform.h"
#include "support/run_record.h"

namespace machine_test {
namespace {

using VirtualPc = PcTest;

// However many ticks fall due in that second, one arrives when interrupts come back on: the
// waiting request is held, not counted, so the rest are lost.
TEST_F(VirtualPc, DisabledInterruptsHoldTheTick) {
    install_counter();
    platform::disable_interrupts();
    pc.idle_until(pc.now() + kSecond);
    EXPECT_EQ(g_ticks, 0);
    platform::enable_interrupts();
    EXPECT_EQ(g_ticks, 1);
}

// Sixty seconds hold 18.2065 x 60 = 1092.4 ticks. The tolerance of 0.02 a second is 1.2 ticks over
// the minute, so a count of 1092 or 1093 passes and 1091 or 1094 fails.
TEST_F(VirtualPc, BiosRoutineCountsTheDayAt18Point2PerSecond) {
    const std::uint32_t before = pc.day_ticks();
    pc.idle_until(pc.now() + 60 * kSecond);
    EXPECT_NEAR((pc.day_ticks() - before) / 60.0, 18.2065, 0.02);
    EXPECT_EQ(pc.pic().isr(), 0) << "the BIOS routine ends its interrupt";
}

TEST_F(VirtualPc, RestoredVectorPutsTheBiosRoutineBack) {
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
    // The baseline from before the first second still serves, since the counting handler left the
    // day count alone. A second holds 18.2 ticks, so at least 18 arrive at whatever phase it
    // starts.
    EXPECT_GE(pc.day_ticks() - day, 18u);
}

TEST_F(VirtualPc, HandlerAddressIsStableAndInTheProgramSegment) {
    const platform::FarPtr a = platform::handler_address(counting_handler);
    EXPECT_EQ(a.segment, machine::kProgramSegment);
    EXPECT_EQ(platform::handler_address(counting_handler), a);
}

TEST_F(VirtualPc, VectorToNowhereIsAFault) {
    // The write itself is accepted; the fault comes once a tick is dispatched through the vector,
    // during the idle.
    platform::write_vector(8, {0x1234, 0x5678});
    EXPECT_THROW(pc.idle_until(pc.now() + kSecond), machine::MachineFault);
}

TEST_F(VirtualPc, DeadlineStopsTheRunWhenTheClockReachesIt) {
    // Set between two device events, the deadline must not wait for the next of them.
    const Cycles deadline = pc.now() + 1000;
    pc.set_deadline(deadline);
    // The wait aims 1000 cycles beyond the deadline, so it cannot end there of its own accord.
    EXPECT_THROW(pc.idle_until(deadline + 1000), machine::MachineFault);
    EXPECT_EQ(pc.now(), deadline);
}

TEST_F(VirtualPc, WordPortWriteSendsLowByteThenHighByteToTheNextPort) {
    platform::out16(0x3C4, 0x0502);  // Sequencer index 2 (Map Mask) = 5
    EXPECT_EQ(pc.vga().map_mask(), 0x05);
    platform::out16(0x3CE, 0x0304);  // Graphics Controller index 4 (Read Map Select) = 3
    EXPECT_EQ(pc.vga().read_map_select(), 3);
    // The bus records a word write as one 16-bit access, although the adapter takes it as an index
    // byte and a data byte.
    const auto writes = bound.bus.port_writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].width, 16);
    EXPECT_EQ(writes[0].value, 0x0502u);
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

TEST(PcRun, ARunHandsOverEverySampleUpToItsEnd) {
    host::Run run(poll_the_display_then_terminate);
    testing_support::RunRecord record;
    run.add(record);
    const host::RunEnd end = run.run();
    EXPECT_EQ(end.return_code, 0);
    EXPECT_GE(end.end_cycle, 10'000 * machine::kPortAccessCycles);
    EXPECT_EQ(record.sound.size(), end.end_cycle / machine::kCyclesPerSample);
}

}  // namespace
}  // namespace machine_test
