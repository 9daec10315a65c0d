// What plugs into a run: a picture on a screen, a sound device, a file being written, a
// script that presses keys, a test's record. Each takes what it needs and nothing else.
#pragma once

#include <cstdint>
#include <span>

#include "machine/access.h"
#include "machine/clock.h"
#include "machine/opl2/voices.h"
#include "machine/opl2_device.h"
#include "machine/vga.h"

namespace host {

class Run;

// How a run ended: through DOS terminate, with the program's return code.
struct RunEnd {
    int return_code = 0;
    machine::Cycles end_cycle = 0;
    std::uint64_t frames = 0;  // vertical retraces
    std::uint64_t timer_interrupts = 0;
};

// Every sink sees every retrace; the rest the run makes only when some sink takes it, so
// a run that records only sound never keeps a write or an access.
class Sink : public machine::AccessObserver {
public:
    static constexpr unsigned kRetraces = 0;
    static constexpr unsigned kSamples = 1u << 0;     // the chip's sound, at its own rate
    static constexpr unsigned kChipWrites = 1u << 1;  // each register write with its time
    static constexpr unsigned kAccesses = 1u << 2;    // each platform access as it completes
    static constexpr unsigned kVoices = 1u << 3;      // each of the chip's voices on its own
    virtual unsigned takes() const { return kRetraces; }
    // A sink that takes the voices may want them only some of the time (a panel shown or
    // hidden); while no sink wants them the synthesizer does not make them. Asked at every
    // retrace, for the sound after it.
    virtual bool wants_voices() const { return true; }

    // Before the program starts, on the run's freshly powered PC: for a sink that schedules
    // keys or watches a device.
    virtual void start(Run&) {}
    // At each start of vertical retrace. The frame's picture is made from the planes only
    // if a sink asks the shown frame for it.
    virtual void on_retrace(const machine::ShownFrame&) {}
    // The sound up to each retrace, and the last of it after DOS terminate.
    virtual void on_samples(std::span<const std::int16_t>) {}
    // Each voice's samples, as long as the block of on_samples, handed over with it; from
    // the first block after a sink came to want them.
    virtual void on_voices(const machine::opl2::VoiceSamples&) {}
    virtual void on_chip_write(const machine::ChipWrite&) {}
    void on_access(const machine::Access&) override {}
    // After DOS terminate, every sample handed over.
    virtual void on_end(const RunEnd&) {}
};

}  // namespace host
