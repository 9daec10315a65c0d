// The player as the program runs it: started by main on the embedded module, playing
// from the first tick after start until stop.
#include <gtest/gtest.h>

#include <algorithm>

#include "player_fixture.h"
#include "support/run_record.h"

namespace player_test {
namespace {

using machine::Access;

bool is_out(const Access& a, std::uint16_t port, std::uint32_t value) {
    return a.kind == Access::Kind::port_out && a.address == port && a.value == value;
}

TEST(ProgramRun, PlaysTheEmbeddedModuleFromTheFirstTickUntilStop) {
    testing_support::RecordingBus bus;
    ASSERT_EQ(testing_support::run_program_until_escape(machine::seconds_to_cycles(2.0), &bus)
                  .end.return_code,
              0);
    const auto& a = bus.accesses;

    const auto writes = chip_writes(a);
    ASSERT_GE(writes.size(), 31u);
    EXPECT_EQ(std::vector<ChipWrite>(writes.begin(), writes.begin() + 13), start_writes());
    EXPECT_EQ(std::vector<ChipWrite>(writes.end() - 18, writes.end()), stop_writes());

    // The player's timer programming: 0x36, then the divisor's two bytes. Start's comes
    // first and stop's (divisor 0) last; every one between is a tick's.
    std::vector<std::size_t> programmed;
    for (std::size_t i = 0; i + 2 < a.size(); ++i)
        if (is_out(a[i], 0x43, 0x36) && is_out(a[i + 1], 0x40, 0x8F) &&
            is_out(a[i + 2], 0x40, 0x42))
            programmed.push_back(i + 2);
    ASSERT_GE(programmed.size(), 2u);
    // About 70 ticks a second.
    EXPECT_NEAR(static_cast<double>(programmed.size() - 1), 2.0 * 1193182.0 / 17039.0, 2.0);

    // Each tick comes one timer period after the last reprogramming, give or take the
    // foreground access in which it falls due and the handler's way to its timer write.
    constexpr machine::Cycles period = 17039 * machine::kCyclesPerPitClock;
    for (std::size_t k = 1; k < programmed.size(); ++k) {
        const machine::Cycles gap = a[programmed[k]].cycle - a[programmed[k - 1]].cycle;
        EXPECT_GE(gap, period);
        EXPECT_LE(gap, period + 200) << "tick " << k;
    }

    // The first tick plays the first row: the first chip write after the start's own
    // writes comes right after the first tick's timer programming.
    const auto first_tick_write =
        std::find_if(a.begin() + static_cast<std::ptrdiff_t>(programmed[1]), a.end(),
                     [](const Access& x) { return x.address == 0x389; });
    const auto writes_before = std::count_if(a.begin(), first_tick_write,
                                             [](const Access& x) { return x.address == 0x389; });
    EXPECT_EQ(writes_before, 13);
}

}  // namespace
}  // namespace player_test
