// The chip as the inspector shows it: each channel (or, in rhythm mode, six channels and
// the five drums) with its key, its note, its operators' envelopes and a scope of its own
// sound; and, on a page of its own, every register as written, decoded into its fields.
// Drawn from what any run of the synthesizer has at hand, not from the demo's PC: the
// registers as written, the operators' envelopes and each voice's latest samples, so that
// a player of register logs shows the chip as the demo's panel does, at any size.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "host/view/canvas.h"
#include "machine/opl2/envelope.h"
#include "machine/opl2/synth.h"
#include "machine/opl2/voices.h"

namespace host {

// 20 ms of a voice, and as much again before it to find where a held note's period
// starts (a rising zero crossing), so that the scope of a held note stands still.
inline constexpr std::size_t kScopeWindow = machine::kSampleRate / 50;
inline constexpr std::size_t kScopeHistory = 2 * kScopeWindow;

struct ChipState {
    std::array<std::uint8_t, 256> registers{};  // each as last written
    std::array<bool, 256> written{};            // in the frame just shown
    struct Envelope {
        machine::opl2::EnvelopeState stage = machine::opl2::EnvelopeState::release;
        std::uint16_t level = machine::opl2::EnvelopeGenerator::kSilent;
    };
    std::array<Envelope, 18> envelopes{};  // by slot
    // Each voice's latest samples, oldest first; without them the scopes are left out.
    bool have_voices = false;
    std::array<std::array<std::int16_t, kScopeHistory>, machine::opl2::kVoices> history{};
    std::uint16_t muted_channels = 0;  // bit c: channel c is not heard
};

// What a watcher of any synthesizer keeps for the chip view: the registers from the
// writes, the envelopes from the synthesizer, the history from its voices.
class ChipWatch {
public:
    void on_write(std::uint8_t reg, std::uint8_t value);
    // Each voice's samples since the last call, all of one length.
    void on_voices(const machine::opl2::VoiceSamples& voices);
    // At the end of a frame: the envelopes as they stand, and the writes of the frame
    // marked; the next frame's writes are marked afresh.
    void end_frame(const machine::opl2::Synth& synth);
    void set_muted(std::uint16_t channels) { state_.muted_channels = channels; }
    void forget_voices() { state_.have_voices = false; }
    const ChipState& state() const { return state_; }

private:
    ChipState state_;
    std::array<bool, 256> writing_{};
};

// A note as a name and octave ("C#4", middle C being C-4) and how far it lies from
// equal temperament at A = 440 Hz, from a channel's F-number and block.
struct NoteName {
    std::string name;  // "---" for an F-number of 0
    int cents = 0;     // -50 to +50
};
NoteName note_name(std::uint16_t fnum, std::uint8_t block);

// Where a scope starts: the last rising zero crossing that leaves a whole window after
// it, or the window's plain start if the history has none.
std::size_t scope_start(std::span<const std::int16_t> history);

// The channels, one row each, filling `area`; rhythm mode's drums below six channels.
void draw_channels(const ChipState& chip, Canvas& canvas, Rect area);
// The registers, decoded, with those written in the last frame lit.
void draw_registers(const ChipState& chip, Canvas& canvas, Rect area);

// The line that says which channels are left unheard ("muted 2 5", "solo 3"), empty if none.
std::string muted_line(std::uint16_t muted_channels);

}  // namespace host
