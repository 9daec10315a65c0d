#include "host/play/log_player.h"

#include <algorithm>
#include <cmath>

#include "host/formats/fade_out.h"
#include "host/io/errors.h"

namespace host {

void check_play_options(const PlayOptions& options) {
    if (options.loops == 0) throw UsageError("--loops must be 1 or more");
    if (!(options.fade >= 0.0) || options.fade > 86'400.0)
        throw UsageError("--fade must be between 0 and 86400 seconds");
}

LogPlayer::LogPlayer(const VgmLog& log, PlayOptions options)
    : log_(log),
      options_(options),
      fade_samples_(static_cast<std::uint64_t>(std::llround(options.fade * kChipRate))) {
    state_.cursor = log_.start();
    fetch(state_);
    kept_.push_back(state_);
}

std::optional<std::uint64_t> LogPlayer::length_with(bool forever) const {
    const std::optional<LogCursor>& loop = log_.loop();
    if (!loop) return sample_at(log_.end_time());
    if (forever) return std::nullopt;
    const std::uint64_t passes = std::max(options_.loops, 1u);
    std::uint64_t looped = 0;
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(passes - 1, log_.end_time() - loop->time, &looped) ||
        __builtin_add_overflow(log_.end_time(), looped, &total))
        total = vgm::kMaxLogTime;
    return sample_at(total);
}

std::optional<std::uint64_t> LogPlayer::length() const { return length_with(forever_); }

bool LogPlayer::ended() const {
    const std::optional<std::uint64_t> end = length();
    return end && state_.position >= *end;
}

void LogPlayer::fetch(State& s) const {
    s.pending = log_.next(s.cursor);
    s.due = sample_at(s.pass_offset + s.cursor.time);
}

// The last samples fade as the recorder's --fade fades them; but a log shorter than the
// fade is faded over its whole length, from full level, where the recorder's fade of a
// sound that short begins part of the way down.
std::int16_t LogPlayer::faded(std::int32_t sample, std::uint64_t at, std::uint64_t length) const {
    const std::uint64_t fade = std::min(length, fade_samples_);
    if (fade == 0 || at + fade < length) return static_cast<std::int16_t>(sample);
    return fade_sample(sample, at - (length - fade), fade);
}

std::size_t LogPlayer::render(std::span<std::int16_t> out) { return render(state_, out); }

std::size_t LogPlayer::render(State& s, std::span<std::int16_t> out) {
    const unsigned n_channels = channels();
    const std::size_t frames = out.size() / n_channels;
    const std::optional<std::uint64_t> end = length();
    // Only the last seconds of a log that loops a given number of times are faded.
    const bool fading = end && log_.loop() && options_.fade > 0.0;
    std::size_t made = 0;
    while (made < frames) {
        if (s.position % kKeepEvery == 0 && s.position / kKeepEvery == kept_.size()) {
            kept_.push_back(s);
            kept_.back().synths[0].set_voice_output(nullptr);
        }
        while (s.due <= s.position) {
            if (s.pending) {
                s.synths[s.pending->chip].write_before_next_sample(s.pending->reg,
                                                                   s.pending->value);
                s.registers[s.pending->chip][s.pending->reg] = s.pending->value;
                fetch(s);
                continue;
            }
            // The end of a pass: on through the loop, if another pass is to come.
            const std::optional<LogCursor>& loop = log_.loop();
            if (!loop || (!forever_ && s.pass + 1 >= std::max(options_.loops, 1u))) break;
            s.pass_offset += log_.end_time() - loop->time;
            s.cursor = *loop;
            ++s.pass;
            fetch(s);
        }
        std::uint64_t until = (s.position / kKeepEvery + 1) * kKeepEvery;
        if (s.due > s.position) until = std::min(until, s.due);
        if (end) until = std::min(until, *end);
        if (until <= s.position) break;  // the end
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(until - s.position, frames - made));
        for (unsigned c = 0; c < n_channels; ++c) {
            scratch_[c].resize(n);
            s.synths[c].generate(scratch_[c]);
            for (std::size_t i = 0; i < n; ++i) {
                const std::int16_t sample = scratch_[c][i];
                out[(made + i) * n_channels + c] =
                    fading ? faded(sample, s.position + i, *end) : sample;
            }
        }
        s.position += n;
        made += n;
    }
    return made;
}

void LogPlayer::seek(std::uint64_t target) {
    if (const std::optional<std::uint64_t> end = length()) target = std::min(target, *end);
    const std::size_t k =
        std::min<std::size_t>(static_cast<std::size_t>(target / kKeepEvery), kept_.size() - 1);
    if (target < state_.position || kept_[k].position > state_.position) state_ = kept_[k];
    // What is passed over is neither heard nor watched.
    state_.synths[0].set_voice_output(nullptr);
    for (machine::opl2::Synth& synth : state_.synths) synth.set_heard(machine::opl2::kAllVoices);
    std::vector<std::int16_t> skipped(4096 * channels());
    while (state_.position < target) {
        const auto frames =
            static_cast<std::size_t>(std::min<std::uint64_t>(target - state_.position, 4096));
        if (render(std::span(skipped.data(), frames * channels())) == 0) break;
    }
    state_.synths[0].set_voice_output(voices_);
    set_heard(heard_);
}

void LogPlayer::set_heard(machine::opl2::VoiceMask heard) {
    heard_ = heard;
    for (machine::opl2::Synth& synth : state_.synths) synth.set_heard(heard);
}

void LogPlayer::look_ahead(std::uint64_t frames) {
    if (!scout_ || scout_->position < kept_.back().position) {
        scout_ = kept_.back();
        for (machine::opl2::Synth& synth : scout_->synths)
            synth.set_heard(machine::opl2::kAllVoices);
    }
    const std::uint64_t horizon = state_.position + kLookAheadHorizon;
    std::vector<std::int16_t> unheard(4096 * channels());
    while (frames > 0 && scout_->position < horizon) {
        const auto n = static_cast<std::size_t>(
            std::min({frames, horizon - scout_->position, std::uint64_t{4096}}));
        if (render(*scout_, std::span(unheard.data(), n * channels())) == 0) return;
        frames -= n;
    }
}

}  // namespace host
