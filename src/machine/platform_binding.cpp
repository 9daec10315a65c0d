#include "machine/platform_binding.h"

#include "platform/platform.h"

namespace machine {

namespace {
// One pointer for the whole process, not one per thread; it owns nothing.
Pc* g_bound = nullptr;
}  // namespace

// previous_ is initialised before the body overwrites g_bound; saved afterwards, it would hold the
// new PC and the destructor would restore nothing.
PlatformBinding::PlatformBinding(Pc& pc) : previous_(g_bound) { g_bound = &pc; }
PlatformBinding::~PlatformBinding() { g_bound = previous_; }

Pc& bound_pc() {
    if (!g_bound) throw MachineFault("the platform was used with no virtual PC running");
    return *g_bound;
}

// A run is the one time the program is bound to its PC; so it lives with the binding.
int Pc::run(void (*entry)()) {
    const PlatformBinding binding(*this);
    try {
        entry();
    } catch (const ProgramExit& exit) {
        return exit.return_code;
    }
    throw MachineFault("the program returned without terminating through DOS");
}

}  // namespace machine

namespace platform {

using machine::bound_pc;

std::uint8_t in8(std::uint16_t port) { return bound_pc().in8(port); }
void out8(std::uint16_t port, std::uint8_t value) { bound_pc().out8(port, value); }
void out16(std::uint16_t port, std::uint16_t value) { bound_pc().out16(port, value); }
void disable_interrupts() { bound_pc().disable_interrupts(); }
void enable_interrupts() { bound_pc().enable_interrupts(); }
FarPtr read_vector(std::uint8_t vector) { return bound_pc().read_vector(vector); }
void write_vector(std::uint8_t vector, FarPtr address) { bound_pc().write_vector(vector, address); }
FarPtr handler_address(InterruptHandler handler) { return bound_pc().handler_address(handler); }
std::uint8_t video_read8(std::uint16_t offset) { return bound_pc().video_read8(offset); }
std::uint16_t video_read16(std::uint16_t offset) { return bound_pc().video_read16(offset); }
void video_write8(std::uint16_t offset, std::uint8_t value) {
    bound_pc().video_write8(offset, value);
}
void video_write16(std::uint16_t offset, std::uint16_t value) {
    bound_pc().video_write16(offset, value);
}
void video_write32(std::uint16_t offset, std::uint32_t value) {
    bound_pc().video_write32(offset, value);
}
void bios_set_video_mode(std::uint8_t mode) { bound_pc().set_video_mode(mode); }
// Pc::terminate is declared noreturn, so control never comes back to the caller.
void dos_terminate(std::uint8_t return_code) { bound_pc().terminate(return_code); }

}  // namespace platform
