// The envelope generator: a 9-bit attenuation level per operator (0 loudest, 511 silent,
// 0.1875 dB a unit) stepped by rules shared through one global envelope timer.
#pragma once

#include <array>
#include <cstdint>

namespace machine::opl2 {

// A rate as the step rules see it: 4 x (register rate + key-scale carry, at most 15) plus
// the two low key-scale bits. 0 stands for a frozen envelope (register rate 0).
using NominalRate = std::uint8_t;

// Per sample, the step size (0-3) of every nominal rate. One row of this for each
// combination of the timer's phase flag, its two low bits and its lowest set bit.
using StepRow = std::array<std::uint8_t, 64>;

// The global timer: a phase flag that toggles every sample, and a counter that advances
// every second sample and whose bits set the step patterns.
class EnvelopeTimer {
public:
    // The die's counter is 18 bits wide and serial, and its carry out of the top bit is
    // not cleared before the next word: it comes back in at bit 0. So 0x3FFFF steps to
    // 0x00001, one value is skipped every 0x3FFFF steps, and from each wrap on the low
    // bits that set the step patterns run one ahead of a plain count.
    static constexpr unsigned kCounterBits = 18;
    // The count at sample 0, from the same release of the reset pin as the LFOs' and the
    // noise register's phases at sample 0: bit 13 set, the 13 low bits clear (so the
    // step patterns start as a count from 0 would). The first wrap comes 0x3E000 steps
    // on, at the end of sample 507,903, and the ones after it every 0x3FFFF steps.
    static constexpr std::uint32_t kCounterAtReset = 0x02000;

    EnvelopeTimer();
    const StepRow& steps() const { return *steps_; }
    void end_sample();

private:
    std::uint32_t counter_ = kCounterAtReset;
    bool phase_ = false;
    // Latched at the end of every sample with the flag set, for the next two samples:
    // the counter's lowest set bit (plus one; 0 when its 13 low bits are clear) and its
    // two low bits.
    std::uint8_t lowest_bit_plus_one_ = 0;
    std::uint8_t low_bits_ = 0;
    const StepRow* steps_;
};

enum class EnvelopeState : std::uint8_t { attack, decay, sustain, release };

class EnvelopeGenerator {
public:
    static constexpr std::uint16_t kSilent = 511;

    struct Registers {
        std::uint8_t attack_rate, decay_rate, sustain_level, release_rate;
        bool sustained;      // EGT: hold at the sustain level while the key is on
        std::uint8_t scale;  // the key-scale value: block and one F-number bit, or its top bits
    };
    void set_registers(const Registers& r);

    std::uint16_t level() const { return level_; }
    EnvelopeState state() const { return state_; }
    // Left out of the mix: on this chip a silent operator adds nothing, not even the -1
    // of a negative half, unless it is attacking. The mix reads the operator's own key as
    // it stands in this pass, so a key-off counts as released in its own pass, and the
    // pass that takes the key-on (key high, still in release) is heard with the old phase
    // and level: 0, or -1 in a negative half.
    bool muted(bool key) const {
        return level_ >= kSilentZone &&
               !(key && (state_ == EnvelopeState::attack || state_ == EnvelopeState::release));
    }
    // Idle: nothing will change until the key does.
    bool idle(bool key) const {
        return level_ == kSilent && state_ != EnvelopeState::attack &&
               (state_ == EnvelopeState::release) != key;
    }

    // One sample's update, after its attenuation has been taken. Returns true on the
    // key-on event, when the phase generator must restart.
    bool clock(bool key, const StepRow& steps);

private:
    static constexpr std::uint16_t kSilentZone = 504;  // levels with 0x1F8 all set
    std::uint16_t level_ = kSilent;
    EnvelopeState state_ = EnvelopeState::release;
    std::array<NominalRate, 4> rates_{};  // by state
    bool instant_attack_ = false;
    std::uint8_t sustain_level_ = 0;  // compared with level >> 4
};

inline bool EnvelopeGenerator::clock(bool key, const StepRow& steps) {
    if (key && state_ == EnvelopeState::release) {
        // The attack starts from wherever the release had got to, so a re-trigger is smooth.
        state_ = EnvelopeState::attack;
        if (instant_attack_) level_ = 0;
        return true;
    }
    const unsigned step = steps[rates_[static_cast<std::size_t>(state_)]];
    if (state_ == EnvelopeState::attack) {
        if (level_ == 0) {
            state_ = EnvelopeState::decay;
        } else if (key && step != 0 && !instant_attack_) {
            // Exponential approach: the complement of the level, shifted arithmetically.
            const int inverted = ~static_cast<int>(level_);
            level_ = static_cast<std::uint16_t>((level_ + (inverted >> (4 - step))) & 0x1FF);
        }
    } else {
        bool silent = false;
        if (level_ >= kSilentZone) {
            level_ = kSilent;
            silent = true;
        }
        if (state_ == EnvelopeState::decay && (level_ >> 4) == sustain_level_) {
            state_ = EnvelopeState::sustain;
        } else if (!silent && step != 0) {
            level_ = static_cast<std::uint16_t>(level_ + (1u << (step - 1)));
        }
    }
    if (!key) state_ = EnvelopeState::release;
    return false;
}

}  // namespace machine::opl2
