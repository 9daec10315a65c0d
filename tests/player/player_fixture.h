// Test fixture: a bound virtual PC whose bus is read as chip writes, and ticks that are
// let happen one at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "module_builder.h"
#include "player/player.h"
#include "support/recording_bus.h"

namespace player_test {

struct ChipWrite {
    std::uint8_t reg;
    std::uint8_t value;
    friend bool operator==(const ChipWrite&, const ChipWrite&) = default;
    friend std::ostream& operator<<(std::ostream& os, const ChipWrite& w) {
        return os << std::hex << "{0x" << int{w.reg} << ", 0x" << int{w.value} << "}" << std::dec;
    }
};

// The register writes on the bus: each data port write with the index written before it.
inline std::vector<ChipWrite> chip_writes(const std::vector<machine::Access>& accesses) {
    std::vector<ChipWrite> out;
    std::uint8_t index = 0;
    for (const machine::Access& a : accesses) {
        if (a.kind != machine::Access::Kind::port_out) continue;
        if (a.address == 0x388) index = static_cast<std::uint8_t>(a.value);
        if (a.address == 0x389) out.push_back({index, static_cast<std::uint8_t>(a.value)});
    }
    return out;
}

// The frequency words written to channel c, as (0xB0+c << 8 | 0xA0+c) pairs.
inline std::vector<std::uint16_t> freq_words(const std::vector<ChipWrite>& writes, int c) {
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i + 1 < writes.size(); ++i)
        if (writes[i].reg == 0xA0 + c && writes[i + 1].reg == 0xB0 + c)
            out.push_back(static_cast<std::uint16_t>(writes[i + 1].value << 8 | writes[i].value));
    return out;
}

// What player_start and player_stop write to the chip.
inline std::vector<ChipWrite> start_writes() {
    std::vector<ChipWrite> w;
    for (int c = 8; c >= 0; --c) w.push_back({static_cast<std::uint8_t>(0xB0 + c), 0});
    w.insert(w.end(), {{0xBD, 0xC0}, {0x01, 0x00}, {0x04, 0x00}, {0x08, 0x00}});
    return w;
}
inline std::vector<ChipWrite> stop_writes() {
    constexpr std::uint8_t carriers[] = {0x43, 0x44, 0x45, 0x4B, 0x4C, 0x4D, 0x53, 0x54, 0x55};
    std::vector<ChipWrite> w;
    for (int c = 8; c >= 0; --c) {
        w.push_back({static_cast<std::uint8_t>(0xB0 + c), 0x00});
        w.push_back({carriers[c], 0xFF});
    }
    return w;
}

// Each port write with the interrupt flag as it stood when the write completed.
struct FlagWatcher : machine::AccessObserver {
    explicit FlagWatcher(machine::Pc& machine) : pc(machine) {}
    void on_access(const machine::Access& a) override {
        if (a.kind == machine::Access::Kind::port_out)
            writes.push_back({a, pc.interrupts_enabled()});
    }
    struct Seen {
        machine::Access access;
        bool interrupts_enabled;
    };
    machine::Pc& pc;
    std::vector<Seen> writes;
};

class PlayerTest : public ::testing::Test {
protected:
    // Installs the module and starts the player; the bus then holds nothing.
    void start(const ModuleBuilder& module) {
        module.install();
        player::player_start();
        pc.bus.clear();
    }

    // Lets time run to the next timer edge, where the handler runs once; returns the
    // chip writes it made.
    std::vector<ChipWrite> tick() {
        pc.bus.clear();
        pc.pc->idle_until(pc.pc->pit().next_edge());
        return chip_writes(pc.bus.accesses);
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }

    testing_support::BoundPc pc;
};

}  // namespace player_test
