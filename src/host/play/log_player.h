// A VGM log played through the synthesizer, as players play such logs: the intro, then the
// loop as often as asked with the last seconds faded out, or the loop for ever; a log
// without a loop to its end. One chip, or two for a log of two (the first on the left, the
// second on the right). Deterministic: the same log and options give the same samples,
// however they are asked for and wherever a seek went, which is what lets a seek re-render
// from a state kept on the way.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/formats/vgm_format.h"
#include "host/formats/vgm_log.h"
#include "machine/clock.h"
#include "machine/opl2/synth.h"

namespace host {

struct PlayOptions {
    unsigned loops = 2;  // how often the loop is played, the first time through included
    double fade = 4.0;   // seconds at the end of a looped log faded out
};

// Loops and fade as given on a command line: UsageError for a loop count of 0, or a fade
// that is negative or no number.
void check_play_options(const PlayOptions& options);

// The chip's own rate, near enough for counting seconds; a write at log time t comes before
// sample vgm::chip_samples_at(t), the exact one.
inline constexpr std::uint64_t kChipRate = machine::kSampleRate;

class LogPlayer {
public:
    // `log` must outlive the player.
    LogPlayer(const VgmLog& log, PlayOptions options = {});

    unsigned channels() const { return log_.dual() ? 2 : 1; }
    // Chip samples (frames, for two chips) the log plays for; none while it loops for ever.
    // Loops too many to count in 64 bits give the longest length that counts (over 2,000
    // years), which a caller with a limit refuses.
    std::optional<std::uint64_t> length() const;
    std::uint64_t position() const { return state_.position; }
    bool ended() const;

    // Plays on into `out`, frames of channels() samples; returns how many frames it made,
    // fewer than asked only at the end.
    std::size_t render(std::span<std::int16_t> out);
    // From now on the loop plays for ever, with no fade; or back to the options' loops.
    void set_forever(bool forever) { forever_ = forever; }
    bool forever() const { return forever_; }
    // Goes to `target` chip samples from the start (at most the length): from the last state
    // kept at or before it, or on from here if that is nearer.
    void seek(std::uint64_t target);
    // Plays up to `frames` on, unheard, from the furthest state kept, keeping states as it
    // goes, to at most kLookAheadHorizon past position(): for the time a front end would
    // sleep, so that a seek forward finds a state near its target too. Changes nothing
    // that render() gives.
    void look_ahead(std::uint64_t frames);
    // Twice the longest seek forward a front end makes (30 s): far enough for such a seek
    // to land near a kept state, and near enough that a log looping for ever keeps states
    // only for as far as it has been played.
    static constexpr std::uint64_t kLookAheadHorizon = 60 * kChipRate;
    // The states kept for seeks, one each kKeepEvery of the play or the look ahead.
    std::size_t kept_states() const { return kept_.size(); }

    // The registers of chip `chip` as the log has written them up to position().
    const std::array<std::uint8_t, 256>& registers(unsigned chip) const {
        return state_.registers[chip];
    }
    const machine::opl2::Synth& synth(unsigned chip) const { return state_.synths[chip]; }
    // The first chip's voices (machine/opl2/voices.h) appended to `voices` as render()
    // plays on, frame for frame; nullptr, none. Only the play makes them, never the states
    // kept for seeks or the look ahead.
    void set_voice_output(machine::opl2::VoiceSamples* voices) {
        voices_ = voices;
        state_.synths[0].set_voice_output(voices);
    }
    // The voices heard, of every chip (machine/opl2/voices.h): the others are left out of
    // what render() gives, and nothing else changes, the chips' state least of all.
    void set_heard(machine::opl2::VoiceMask heard);

    // A state is kept this often, in chip samples: a seek to where the play or its look
    // ahead has been re-renders at most this much (about 3 ms of work at the synthesizer's
    // speed). A state is some 5 KB: an hour's log keeps 18 MB.
    static constexpr std::uint64_t kKeepEvery = kChipRate;

private:
    struct State {
        std::array<machine::opl2::Synth, 2> synths;
        std::array<std::array<std::uint8_t, 256>, 2> registers{};
        LogCursor cursor;
        std::uint64_t pass_offset = 0;  // log time before this pass's cursor time
        unsigned pass = 0;              // passes begun after the first, through the loop
        std::optional<LogWrite> pending;
        std::uint64_t due =
            0;  // the chip sample the pending write, or the pass's end, comes before
        std::uint64_t position = 0;
    };

    // Plays `s` on into `out`, keeping states as it goes; returns the frames made.
    std::size_t render(State& s, std::span<std::int16_t> out);
    // The next write, or the end of this pass, from the cursor on.
    void fetch(State& s) const;
    // Log times past vgm::kMaxLogTime are held there, where the sample count would wrap.
    std::uint64_t sample_at(std::uint64_t log_time) const {
        return vgm::chip_samples_at(std::min(log_time, vgm::kMaxLogTime));
    }
    std::optional<std::uint64_t> length_with(bool forever) const;
    std::int16_t faded(std::int32_t sample, std::uint64_t at, std::uint64_t length) const;

    const VgmLog& log_;
    PlayOptions options_;
    std::uint64_t fade_samples_;  // the options' fade, in chip samples
    bool forever_ = false;
    State state_;
    std::vector<State> kept_;     // kept_[k] at position k x kKeepEvery
    std::optional<State> scout_;  // the look ahead's
    std::vector<std::int16_t> scratch_[2];
    machine::opl2::VoiceSamples* voices_ = nullptr;
    machine::opl2::VoiceMask heard_ = machine::opl2::kAllVoices;
};

}  // namespace host
