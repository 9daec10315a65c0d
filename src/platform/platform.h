// The program's only way to the hardware. Every call is one place where the original
// touched a port, the interrupt flag, a vector or video memory; the calls bind to the
// virtual PC that is running, and a build for real DOS would give them a real body.
#pragma once

#include <cstdint>

namespace platform {

// I/O ports. A word write sends its low byte to `port` and its high byte to `port + 1`,
// as an x86 OUT DX, AX does.
std::uint8_t in8(std::uint16_t port);
void out8(std::uint16_t port, std::uint8_t value);
void out16(std::uint16_t port, std::uint16_t value);

// CLI / STI.
void disable_interrupts();
void enable_interrupts();

// A real-mode far pointer, as it stands in the interrupt vector table.
struct FarPtr {
    std::uint16_t offset;
    std::uint16_t segment;
    friend bool operator==(const FarPtr&, const FarPtr&) = default;
};

// Interrupt service routines of the program: entered by an interrupt with interrupts
// disabled, they return with IRET (the virtual PC restores the flag).
using InterruptHandler = void (*)();

FarPtr read_vector(std::uint8_t vector);
void write_vector(std::uint8_t vector, FarPtr address);
// The far address under which the program's routine lives, to be put into a vector.
FarPtr handler_address(InterruptHandler handler);

// Video memory at segment A000h. Wider accesses act as byte accesses at ascending
// offsets (little-endian); offsets wrap within the 64 KiB segment.
std::uint8_t video_read8(std::uint16_t offset);
std::uint16_t video_read16(std::uint16_t offset);
void video_write8(std::uint16_t offset, std::uint8_t value);
void video_write16(std::uint16_t offset, std::uint16_t value);
void video_write32(std::uint16_t offset, std::uint32_t value);

// INT 10h, AH = 00h.
void bios_set_video_mode(std::uint8_t mode);

// INT 21h, AH = 4Ch. Never returns: the run ends here.
[[noreturn]] void dos_terminate(std::uint8_t return_code);

}  // namespace platform
