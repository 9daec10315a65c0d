#include "machine/pc.h"

#include <algorithm>
#include <cstdio>

#include "platform/hardware.h"

namespace machine {

namespace keyboard = platform::keyboard;
namespace ym3812 = platform::ym3812;
namespace pic = platform::pic;
namespace pit = platform::pit;

namespace {

constexpr std::uint32_t linear(platform::FarPtr p) {
    return (std::uint32_t{p.segment} << 4) + p.offset;
}

}  // namespace

Pc::Pc() {
    // Power-on: every vector leads to the BIOS's bare IRET, the timer's to its tick
    // routine; the timer was started at divisor 65,536 by the BIOS.
    for (unsigned v = 0; v < 256; ++v) {
        set_low_memory16(4 * v, kBiosIret.offset);
        set_low_memory16(4 * v + 2, kBiosIret.segment);
    }
    set_low_memory16(4 * platform::kTimerVector, kBiosTimerRoutine.offset);
    set_low_memory16(4 * platform::kTimerVector + 2, kBiosTimerRoutine.segment);
    routines_[linear(kBiosIret)] = [] {};
    routines_[linear(kBiosTimerRoutine)] = [this] { bios_timer_routine(); };
    next_retrace_ = retrace_start(Vga::next_frame(0));
    schedule_next_event();
}

std::uint16_t Pc::low_memory16(std::uint32_t address) const {
    return static_cast<std::uint16_t>(low_memory_[address] | low_memory_[address + 1] << 8);
}

void Pc::set_low_memory16(std::uint32_t address, std::uint16_t value) {
    low_memory_[address] = static_cast<std::uint8_t>(value);
    low_memory_[address + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t Pc::day_ticks() const {
    return low_memory16(kDayTicks) | std::uint32_t{low_memory16(kDayTicks + 2)} << 16;
}

void Pc::schedule_next_event() {
    next_event_ = std::min({pit_.next_edge(), next_retrace_, deadline_});
}

void Pc::handle_events() {
    if (clock_ >= deadline_) {
        char text[96];
        std::snprintf(text, sizeof text, "the run passed its deadline at cycle %llu",
                      static_cast<unsigned long long>(deadline_));
        deadline_ = ~Cycles{0};
        schedule_next_event();
        throw DeadlinePassed(text);
    }
    while (pit_.next_edge() <= clock_) {
        pic_.raise(pic::kTimerLine);
        pit_.edge_taken();
    }
    while (next_retrace_ <= clock_) {
        vga_.retrace_started(next_retrace_);
        next_retrace_ = retrace_start(Vga::next_frame(next_retrace_));
    }
    schedule_next_event();
}

void Pc::deliver_interrupt() {
    const int line = pic_.pending();
    pic_.acknowledge(line);
    if (line == pic::kTimerLine) ++timer_interrupts_;
    const auto vector = static_cast<std::uint8_t>(pic::kVectorBase + line);
    const platform::FarPtr target{low_memory16(4u * vector), low_memory16(4u * vector + 2)};
    const auto routine = routines_.find(linear(target));
    if (routine == routines_.end()) {
        char text[96];
        std::snprintf(text, sizeof text, "INT %02Xh leads to %04X:%04X, where no routine lives",
                      vector, target.segment, target.offset);
        throw MachineFault(text);
    }
    // The CPU pushes the flags and clears IF; the routine's IRET pops them.
    interrupt_flag_ = false;
    routine->second();
    interrupt_flag_ = true;
}

void Pc::bios_timer_routine() {
    advance(2 * kMemoryAccessCycles);
    std::uint32_t ticks = day_ticks() + 1;
    if (ticks >= 0x1800B0) {  // a day's worth of 18.2 Hz ticks: midnight
        ticks = 0;
        low_memory_[kMidnightFlag] = 1;
    }
    set_low_memory16(kDayTicks, static_cast<std::uint16_t>(ticks));
    set_low_memory16(kDayTicks + 2, static_cast<std::uint16_t>(ticks >> 16));
    out8(pic::kCommand, pic::kNonSpecificEoi);
}

void Pc::idle_until(Cycles until) {
    while (clock_ < until) {
        clock_ = std::min(until, std::max(clock_, next_event_));
        step(0);
    }
}

// Ports.

std::uint8_t Pc::port_read(std::uint16_t port) {
    switch (port) {
        case pit::kCounter0: return pit_.read_data(clock_);
        case pic::kCommand: return pic_.read_command();
        case pic::kData: return pic_.read_mask();
        case keyboard::kData: keyboard_.deliver_due(clock_); return keyboard_.data();
        case ym3812::kAddress: return opl2_.read_status(clock_);
        default: return vga_.handles(port) ? vga_.read_port(clock_, port) : 0xFF;
    }
}

void Pc::port_write(std::uint16_t port, std::uint8_t value) {
    switch (port) {
        case pit::kCounter0:
            pit_.write_data(clock_, value);
            schedule_next_event();
            break;
        case pit::kControlWord:
            if (pit_.write_control(clock_, value)) pic_.raise(pic::kTimerLine);
            schedule_next_event();
            break;
        case pic::kCommand:
            if (!pic_.write_command(value)) {
                char text[96];
                std::snprintf(text, sizeof text,
                              "the interrupt controller was sent command %02Xh, which it does "
                              "not model",
                              value);
                throw MachineFault(text);
            }
            break;
        case pic::kData: pic_.write_mask(value); break;
        case ym3812::kAddress: opl2_.write_index(value); break;
        case ym3812::kData: opl2_.write_data(clock_, value); break;
        default:
            if (vga_.handles(port)) vga_.write_port(port, value);
            break;
    }
}

Cycles Pc::unchanged_until(std::uint16_t port) const {
    switch (port) {
        case platform::vga::kInputStatus1: return Vga::retrace_bit_changes(clock_);
        case keyboard::kData: return keyboard_.next_arrival();
        // The timer's count changes at every input clock, 12 cycles, sooner than a read
        // comes again. The chip's status is read a fixed number of times as a delay, never
        // waited on, and a count of reads cannot be told from a wait: a run of them is
        // made read by read.
        default: return clock_;
    }
}

void Pc::skip_polls(std::uint16_t port, std::uint8_t value) {
    // The reads to come meet the state this one left: not if a handler ran since (its
    // accesses moved the clock) or one is still due at the next boundary.
    if (clock_ != last_read_clock_ || (interrupt_flag_ && pic_.pending() >= 0)) return;
    // Every read at a clock time before `until` meets no device event and returns `value`.
    const Cycles until = std::min(next_event_, unchanged_until(port));
    if (until <= clock_) return;
    const Cycles reads = (until - 1 - clock_) / kPortAccessCycles;
    if (observer_ && reads > 0)
        observer_->on_repeated_reads(
            {clock_ + kPortAccessCycles, Access::Kind::port_in, 8, port, value}, reads,
            kPortAccessCycles);
    clock_ += reads * kPortAccessCycles;
    last_read_clock_ = clock_;
}

// The vector table.

platform::FarPtr Pc::read_vector(std::uint8_t vector) {
    const platform::FarPtr value{low_memory16(4u * vector), low_memory16(4u * vector + 2)};
    step(kMemoryAccessCycles);
    return value;
}

void Pc::write_vector(std::uint8_t vector, platform::FarPtr address) {
    set_low_memory16(4u * vector, address.offset);
    set_low_memory16(4u * vector + 2, address.segment);
    step(kMemoryAccessCycles);
}

platform::FarPtr Pc::handler_address(platform::InterruptHandler handler) {
    for (const auto& [address, routine] : routines_) {
        const auto* target = routine.target<platform::InterruptHandler>();
        if (target && *target == handler)
            return {static_cast<std::uint16_t>(address - (std::uint32_t{kProgramSegment} << 4)),
                    kProgramSegment};
    }
    const platform::FarPtr far{next_handler_offset_, kProgramSegment};
    next_handler_offset_ = static_cast<std::uint16_t>(next_handler_offset_ + 0x10);
    routines_[linear(far)] = handler;
    return far;
}

void Pc::set_video_mode(std::uint8_t mode) {
    advance(kSetModeCycles);
    vga_.set_mode(mode);
    boundary();
}

void Pc::terminate(std::uint8_t return_code) {
    opl2_.render_until(clock_);
    throw ProgramExit{return_code};
}

}  // namespace machine
