// Test support: a virtual PC bound to the platform, with every access recorded.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "machine/pc.h"
#include "machine/platform_binding.h"

namespace testing_support {

class RecordingBus : public machine::AccessObserver {
public:
    void on_access(const machine::Access& access) override { accesses.push_back(access); }

    std::vector<machine::Access> of_kind(machine::Access::Kind kind) const {
        std::vector<machine::Access> out;
        std::copy_if(accesses.begin(), accesses.end(), std::back_inserter(out),
                     [kind](const machine::Access& a) { return a.kind == kind; });
        return out;
    }
    std::vector<machine::Access> port_writes() const {
        return of_kind(machine::Access::Kind::port_out);
    }
    std::vector<machine::Access> port_reads() const {
        return of_kind(machine::Access::Kind::port_in);
    }
    std::vector<machine::Access> video_writes() const {
        return of_kind(machine::Access::Kind::video_write);
    }
    std::vector<machine::Access> video_reads() const {
        return of_kind(machine::Access::Kind::video_read);
    }
    void clear() { accesses.clear(); }

    std::vector<machine::Access> accesses;
};

// A fresh PC, bound for the fixture's lifetime, with the bus recording. Program routines
// called from a test reach this PC through the platform interface.
struct BoundPc {
    BoundPc() : pc(std::make_unique<machine::Pc>()), binding(*pc) { pc->set_observer(&bus); }
    ~BoundPc() { pc->set_observer(nullptr); }
    std::unique_ptr<machine::Pc> pc;
    machine::PlatformBinding binding;
    RecordingBus bus;
};

}  // namespace testing_support
