// The platform bound to the virtual PC that is running.
#include "platform/platform.h"

#include "machine/pc.h"

namespace platform {

using machine::Pc;

// Each wrapper asks for the current Pc on every call and keeps no reference, so an access reaches
// whichever machine is current at that moment.
std::uint8_t in8(std::uint16_t port) { return Pc::current().in8(port); }
void out8(std::uint16_t port, std::uint8_t value) { Pc::current().out8(port, value); }
// For example, 0x0F02 written to port 0x3C4 puts 0x02 in the index port and 0x0F in the data port
// at 0x3C5.
void out16(std::uint16_t port, std::uint16_t value) { Pc::current().out16(port, value); }
void disable_interrupts() { Pc::current().disable_interrupts(); }
void enable_interrupts() { Pc::current().enable_interrupts(); }
FarPtr read_vector(std::uint8_t vector) { return Pc::current().read_vector(vector); }
void write_vector(std::uint8_t vector, FarPtr address) {
    Pc::current().write_vector(vector, address);
}
// A native function pointer is not a segment and offset pair, so the running Pc supplies the
// address that stands for the handler.
FarPtr handler_address(InterruptHandler handler) { return Pc::current().handler_address(handler); }
std::uint8_t video_read8(std::uint16_t offset) { return Pc::current().video_read8(offset); }
std::uint16_t video_read16(std::uint16_t offset) { return Pc::current().video_read16(offset); }
std::uint32_t video_read32(std::uint16_t offset) { return Pc::current().video_read32(offset); }
void video_write8(std::uint16_t offset, std::uint8_t value) {
    Pc::current().video_write8(offset, value);
}
void video_write16(std::uint16_t offset, std::uint16_t value) {
    Pc::current().video_write16(offset, value);
}
void video_write32(std::uint16_t offset, std::uint32_t value) {
    Pc::current().video_write32(offset, value);
}
void bios_set_video_mode(std::uint8_t mode) { Pc::current().set_video_mode(mode); }
// The header declares this [[noreturn]], so terminate must not come back here.
void dos_terminate(std::uint8_t return_code) { Pc::current().terminate(return_code); }

}  // namespace platform
