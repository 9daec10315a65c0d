// The platform interface bound to the virtual PC. While a PlatformBinding lives, every
// platform call of the program reaches its PC; this is the one place where the program's
// door to the hardware meets the machine.
#pragma once

#include "machine/pc.h"

namespace machine {

class PlatformBinding {
public:
    explicit PlatformBinding(Pc& pc);
    // The binding made before this one is in force again: bindings nest.
    ~PlatformBinding();
    PlatformBinding(const PlatformBinding&) = delete;
    PlatformBinding& operator=(const PlatformBinding&) = delete;

private:
    Pc* previous_;
};

// The PC the platform is bound to; a MachineFault when there is none.
Pc& bound_pc();

}  // namespace machine
