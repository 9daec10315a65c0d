// The virtual PC: one clock, the devices on their ports, low memory with the interrupt
// vector table, and the interrupt logic of a CPU that takes an interrupt between any two
// instructions. Every access the program makes through the platform interface is one
// instruction boundary: it costs its fixed time, and then whatever interrupt is due runs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "machine/access.h"
#include "machine/clock.h"
#include "machine/keyboard.h"
#include "machine/opl2_device.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/vga.h"
#include "platform/platform.h"

namespace machine {

// What each kind of access costs, in crystal cycles. An ISA port cycle takes about a
// microsecond; a video memory access and the flag instructions less.
inline constexpr Cycles kPortAccessCycles = 14;
inline constexpr Cycles kVideoAccessCycles = 4;
inline constexpr Cycles kMemoryAccessCycles = 4;
inline constexpr Cycles kFlagCycles = 2;
inline constexpr Cycles kSetModeCycles = 14'318;  // the BIOS clearing 256 KiB, about 1 ms

// Where the BIOS keeps its routines.
inline constexpr platform::FarPtr kBiosTimerRoutine{0xFEA5, 0xF000};
inline constexpr platform::FarPtr kBiosIret{0xFF53, 0xF000};
inline constexpr std::uint16_t kProgramSegment = 0x1000;
// The BIOS data area's day tick count, 0040:006C.
inline constexpr std::uint32_t kDayTicks = 0x46C;
inline constexpr std::uint32_t kMidnightFlag = 0x470;

// Thrown through the program by DOS terminate; the run that called the program catches
// it. Not an exception class, so that nothing but the machine can catch it by accident.
struct ProgramExit {
    std::uint8_t return_code;
};

// The program went somewhere no real PC would survive (a vector pointing nowhere, a run
// past its deadline), or where this one does not follow (a command a device does not model).
class MachineFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A run that reached its deadline, which a run sets from how long the program should take.
class DeadlinePassed : public MachineFault {
public:
    using MachineFault::MachineFault;
};

class Pc {
public:
    Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // Runs `entry` on this PC, the platform bound to it, until it terminates through DOS;
    // returns its return code.
    int run(void (*entry)());

    Cycles now() const { return clock_; }
    // A run that reaches this clock time is stopped with DeadlinePassed.
    void set_deadline(Cycles deadline) {
        deadline_ = deadline;
        schedule_next_event();
    }
    void set_observer(AccessObserver* observer) { observer_ = observer; }
    // Timer interrupts taken by the CPU since power-on, whoever's routine they ran.
    std::uint64_t timer_interrupts() const { return timer_interrupts_; }

    // The platform interface's bodies. Each is inline down to the device it reaches, so
    // that an access with nothing due is its cost, its act and two tests.
    std::uint8_t in8(std::uint16_t port) {
        // Every access moves the clock on, so an unmoved clock means nothing came between.
        const bool again = port == last_read_port_ && clock_ == last_read_clock_;
        advance(kPortAccessCycles);
        const std::uint8_t value = port_read(port);
        record(Access::Kind::port_in, 8, port, value);
        const bool repeated = again && value == last_read_value_;
        last_read_port_ = port;
        last_read_value_ = value;
        last_read_clock_ = clock_;
        boundary();
        if (repeated && skip_polls_) skip_polls(port, value);
        return value;
    }
    void out8(std::uint16_t port, std::uint8_t value) {
        advance(kPortAccessCycles);
        port_write(port, value);
        record(Access::Kind::port_out, 8, port, value);
        boundary();
    }
    void out16(std::uint16_t port, std::uint16_t value) {
        advance(kPortAccessCycles);
        port_write(port, static_cast<std::uint8_t>(value));
        port_write(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
        record(Access::Kind::port_out, 16, port, value);
        boundary();
    }
    void disable_interrupts() {
        interrupt_flag_ = false;
        step(kFlagCycles);
    }
    void enable_interrupts() {
        interrupt_flag_ = true;
        step(kFlagCycles);
    }
    platform::FarPtr read_vector(std::uint8_t vector);
    void write_vector(std::uint8_t vector, platform::FarPtr address);
    platform::FarPtr handler_address(platform::InterruptHandler handler);
    std::uint8_t video_read8(std::uint16_t offset) {
        advance(kVideoAccessCycles);
        const std::uint8_t value = vga_.read_memory(offset);
        record(Access::Kind::video_read, 8, offset, value);
        boundary();
        return value;
    }
    std::uint16_t video_read16(std::uint16_t offset) {
        advance(kVideoAccessCycles);
        const auto value = static_cast<std::uint16_t>(
            vga_.read_memory(offset) | vga_.read_memory(static_cast<std::uint16_t>(offset + 1))
                                           << 8);
        record(Access::Kind::video_read, 16, offset, value);
        boundary();
        return value;
    }
    void video_write8(std::uint16_t offset, std::uint8_t value) {
        advance(kVideoAccessCycles);
        vga_.write_memory<1>(offset, value);
        record(Access::Kind::video_write, 8, offset, value);
        boundary();
    }
    void video_write16(std::uint16_t offset, std::uint16_t value) {
        advance(kVideoAccessCycles);
        vga_.write_memory<2>(offset, value);
        record(Access::Kind::video_write, 16, offset, value);
        boundary();
    }
    void video_write32(std::uint16_t offset, std::uint32_t value) {
        advance(kVideoAccessCycles);
        vga_.write_memory<4>(offset, value);
        record(Access::Kind::video_write, 32, offset, value);
        boundary();
    }
    void set_video_mode(std::uint8_t mode);
    [[noreturn]] void terminate(std::uint8_t return_code);

    // A program that reads a port over and over, nothing between, until its value changes
    // makes every read of that wait alike: same port, same value, the clock on by one
    // read's cost. Once a read repeats the one before it, the PC takes it for such a wait
    // and makes the reads up to the next moment anything can change (the port's value, a
    // device event, the deadline) at once: the clock moves to the last of them and the
    // observer sees each. What the program sees is the same as read by read, at the host
    // cost of one, as long as two like reads in a row do mean a wait: a run of reads of
    // the retrace bit or the keyboard port that a program counted out, as a delay, would
    // last longer. This program counts out only reads of the chip's status, which are
    // never skipped. On by default; off, every read is made on its own, which is what the
    // tests compare the two against.
    void set_skip_polls(bool skip) { skip_polls_ = skip; }

    bool interrupts_enabled() const { return interrupt_flag_; }

    // Lets time pass with interrupts delivered as they fall due, as if the CPU ran
    // instructions that touch nothing; for tests that watch the devices on their own.
    void idle_until(Cycles until);

    Pit& pit() { return pit_; }
    Pic& pic() { return pic_; }
    Vga& vga() { return vga_; }
    Keyboard& keyboard() { return keyboard_; }
    Opl2Device& opl2() { return opl2_; }
    std::uint32_t day_ticks() const;

private:
    std::uint8_t port_read(std::uint16_t port);
    void port_write(std::uint16_t port, std::uint8_t value);
    void skip_polls(std::uint16_t port, std::uint8_t value);
    // The first clock time after now at which a read of `port` may return another value
    // with no access in between; now for a port whose reads may differ at every one.
    Cycles unchanged_until(std::uint16_t port) const;
    void record(Access::Kind kind, std::uint8_t width, std::uint16_t address, std::uint32_t value) {
        if (observer_) observer_->on_access({clock_, kind, width, address, value});
    }
    // An access takes its time first: the devices catch up with the clock, then the
    // access acts, then (at the instruction boundary) a due interrupt is taken.
    void advance(Cycles cost) {
        clock_ += cost;
        if (clock_ >= next_event_) handle_events();
    }
    void boundary() {
        if (interrupt_flag_ && pic_.pending() >= 0) deliver_interrupt();
    }
    void step(Cycles cost) {
        advance(cost);
        boundary();
    }
    void handle_events();
    void schedule_next_event();
    void deliver_interrupt();
    void bios_timer_routine();
    std::uint16_t low_memory16(std::uint32_t address) const;
    void set_low_memory16(std::uint32_t address, std::uint16_t value);

    Cycles clock_ = 0;
    Cycles next_event_ = 0;
    Cycles next_retrace_ = 0;
    Cycles deadline_ = ~Cycles{0};
    bool interrupt_flag_ = true;
    std::uint64_t timer_interrupts_ = 0;
    AccessObserver* observer_ = nullptr;
    // The last port read and the clock when it was made, to tell a read that repeats it.
    Cycles last_read_clock_ = ~Cycles{0};
    std::uint16_t last_read_port_ = 0;
    std::uint8_t last_read_value_ = 0;
    bool skip_polls_ = true;

    Pit pit_;
    Pic pic_;
    Vga vga_;
    Keyboard keyboard_;
    Opl2Device opl2_;
    std::array<std::uint8_t, 0x500> low_memory_{};             // vector table and BIOS data area
    std::map<std::uint32_t, std::function<void()>> routines_;  // by linear address
    std::uint16_t next_handler_offset_ = 0x0100;
};

}  // namespace machine
