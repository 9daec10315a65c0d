// The recording bus: what a test or the port trace sees of every access the program (or
// the BIOS) makes, stamped with the clock time at which it completed.
#pragma once

#include <cstdint>

#include "machine/clock.h"

namespace machine {

struct Access {
    enum class Kind : std::uint8_t { port_in, port_out, video_read, video_write };
    Cycles cycle;
    Kind kind;
    std::uint8_t width;     // bits: 8, 16 or 32
    std::uint16_t address;  // port number, or offset in segment A000h
    std::uint32_t value;
    friend bool operator==(const Access&, const Access&) = default;
};

class AccessObserver {
public:
    virtual ~AccessObserver() = default;
    virtual void on_access(const Access& access) = 0;
    // `count` reads like `first`, each `interval` cycles after the one before: a wait that
    // the PC made at once. Each is an on_access of its own unless an observer knows better.
    virtual void on_repeated_reads(const Access& first, std::uint64_t count, Cycles interval) {
        Access read = first;
        for (std::uint64_t i = 0; i < count; ++i, read.cycle += interval) on_access(read);
    }
};

}  // namespace machine
