// Test fixture: a fresh virtual PC bound to the platform, and a timer handler that counts
// its ticks, for the tests that watch the devices as a program sees them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "machine/clock.h"
#include "machine/pc.h"
#include "platform/platform.h"
#include "support/recording_bus.h"

namespace machine_test {

using machine::Cycles;

inline constexpr Cycles kSecond = machine::kOscillatorHzNum / machine::kOscillatorHzDen;

inline void program_timer(std::uint16_t divisor) {
    platform::out8(0x43, 0x36);
    platform::out8(0x40, static_cast<std::uint8_t>(divisor));
    platform::out8(0x40, static_cast<std::uint8_t>(divisor >> 8));
}

inline std::uint16_t read_count() {
    const std::uint8_t low = platform::in8(0x40);
    const std::uint8_t high = platform::in8(0x40);
    return static_cast<std::uint16_t>(high << 8 | low);
}

inline int g_ticks = 0;
inline bool g_send_eoi = true;
inline void counting_handler() {
    ++g_ticks;
    if (g_send_eoi) platform::out8(0x20, 0x20);
}

struct PcTest : ::testing::Test {
    testing_support::BoundPc bound;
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

}  // namespace machine_test
