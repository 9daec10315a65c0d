// The YM3812 on its two ports: 0x388 (index write, status read) and 0x389 (data write).
// Every register write is handed, with its clock time, to whoever listens, and to the
// synthesizer at the master clock it fell on, after the samples before it have been rendered.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "machine/clock.h"
#include "machine/opl2/synth.h"

namespace machine {

struct ChipWrite {
    Cycles cycle;
    std::uint8_t reg;
    std::uint8_t value;
    friend bool operator==(const ChipWrite&, const ChipWrite&) = default;
};

class Opl2Device {
public:
    void write_index(std::uint8_t value) { index_ = value; }
    void write_data(Cycles now, std::uint8_t value);
    std::uint8_t read_status(Cycles now);

    // Renders every sample whose pass has ended by `now`.
    void render_until(Cycles now);
    // The samples rendered since the last call.
    std::vector<std::int16_t> take_samples();

    void set_keep_samples(bool keep) { keep_samples_ = keep; }
    // Each voice's samples (opl2/voices.h) made and kept beside the mix from `now` on, to
    // take with take_voices(); or no longer, which costs the sound nothing.
    void set_keep_voices(Cycles now, bool keep) {
        render_until(now);
        synth_.set_voice_output(keep ? &voices_ : nullptr);
    }
    bool keeps_voices() const { return synth_.keeps_voices(); }
    // The voices rendered since the last call, each as long as the samples.
    opl2::VoiceSamples take_voices();
    // The voices that are heard in the samples from `now` on; the chip and its voices are
    // the same whoever is.
    void set_heard(Cycles now, opl2::VoiceMask voices) {
        render_until(now);
        synth_.set_heard(voices);
    }
    // For whoever shows the chip's state.
    const opl2::Synth& synth() const { return synth_; }
    // Each write as it is made. Nothing is kept here: a run of hours would hold them all.
    void set_write_listener(std::function<void(const ChipWrite&)> listener) {
        write_listener_ = std::move(listener);
    }
    // Off, the register file and the listener go on but the synthesizer is given nothing and
    // renders nothing: its timers stand still, so a status read finds the flags as they
    // were. For runs that time a program that never starts the timers, as the player does
    // not, and would only wait on the synthesizer.
    void set_synthesis(bool on) { synthesis_ = on; }

private:
    std::uint8_t index_ = 0;
    opl2::Synth synth_;
    std::uint64_t rendered_ = 0;
    std::vector<std::int16_t> samples_;
    opl2::VoiceSamples voices_;
    bool keep_samples_ = true;
    std::function<void(const ChipWrite&)> write_listener_;
    bool synthesis_ = true;
};

}  // namespace machine
