// Waits on a port, made read by read and with the repeated reads skipped: the same bus, the
// same clock, the same interrupts, at a fraction of the host's reads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pc_fixture.h"
#include "platform/platform.h"

namespace machine_test {
namespace {

constexpr std::uint8_t kKey = 0x1E;

long g_reads = 0;
std::uint8_t read(std::uint16_t port) {
    ++g_reads;
    return platform::in8(port);
}
bool in_retrace() { return (read(0x3DA) & 0x08) != 0; }

void wait_for_retraces() {
    for (int frame = 0; frame < 30; ++frame) {
        while (in_retrace()) {
        }
        while (!in_retrace()) {
        }
    }
}

void wait_for_the_key() {
    while (read(0x60) != kKey) {
    }
}

// The tick falls due while interrupts are off; it must come at the STI, not in a skip.
void wait_with_interrupts_off() {
    platform::disable_interrupts();
    wait_for_retraces();
    platform::enable_interrupts();
    wait_for_retraces();
}

struct Waited {
    std::vector<machine::Access> accesses;
    Cycles end = 0;
    int ticks = 0;
    long reads = 0;
    std::optional<std::string> fault;
};

struct Case {
    const char* name;
    void (*routine)();
    std::uint16_t divisor;  // the timer's, with the counting handler in the vector
    Cycles deadline_after;  // 0: none
};

Waited run(const Case& c, bool skip) {
    testing_support::BoundPc bound;
    machine::Pc& pc = *bound.pc;
    pc.set_skip_polls(skip);
    g_ticks = 0;
    g_reads = 0;
    platform::disable_interrupts();
    platform::write_vector(8, platform::handler_address(counting_handler));
    program_timer(c.divisor);
    platform::enable_interrupts();
    pc.keyboard().schedule(pc.now() + kSecond / 7, 0x9E);
    pc.keyboard().schedule(pc.now() + kSecond / 3, kKey);
    if (c.deadline_after) pc.set_deadline(pc.now() + c.deadline_after);
    Waited out;
    try {
        c.routine();
    } catch (const machine::MachineFault& fault) {
        out.fault = fault.what();
    }
    out.accesses = bound.bus.accesses;
    out.end = pc.now();
    out.ticks = g_ticks;
    out.reads = g_reads;
    return out;
}

TEST(Waits, SkippedReadsLeaveTheSameBusClockAndInterrupts) {
    const Case cases[] = {
        {"retrace waits, a tick every 5,000 timer clocks", wait_for_retraces, 5000, 0},
        {"retrace waits, a tick shorter than a retrace", wait_for_retraces, 60, 0},
        {"the keyboard port until a key arrives", wait_for_the_key, 20000, 0},
        {"interrupts off through the waits", wait_with_interrupts_off, 5000, 0},
        {"the deadline in the middle of a wait", wait_for_retraces, 5000, kSecond / 5 + 777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Waited each = run(c, false);
        const Waited skipped = run(c, true);
        EXPECT_EQ(skipped.end, each.end);
        EXPECT_EQ(skipped.ticks, each.ticks);
        EXPECT_EQ(skipped.fault, each.fault);
        ASSERT_EQ(skipped.accesses.size(), each.accesses.size());
        for (std::size_t i = 0; i < each.accesses.size(); ++i)
            ASSERT_EQ(skipped.accesses[i], each.accesses[i]) << "access " << i;
        EXPECT_GT(each.ticks, 0);
        EXPECT_EQ(each.fault.has_value(), c.deadline_after != 0);
        EXPECT_LT(skipped.reads * 10, each.reads) << "the waits were not skipped";
    }
}

}  // namespace
}  // namespace machine_test
