// The page's pace, for the demo's run (web_front_end.cpp) and the player's (web_player.cpp)
// alike: the worklet's queue of sound is the measure, as the sound device's is in the
// window (host/run/pacing.h). A sleep suspends the run's whole call stack (the build's
// ASYNCIFY), so that the browser runs between frames; each costs the browser a timer and
// the unwinding and rewinding of that stack, so the sleeps are spaced out. Each module
// reaches the page through these calls to the `page` it was started with.
#pragma once

#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/run/pacing.h"
#include "machine/clock.h"

namespace host {

// clang-format off
// The sound up to clock time `until`, in seconds: frames of `channels` samples.
EM_JS(void, page_play, (const std::int16_t* samples, std::size_t count, int channels,
                        double until), {
    Module.page.play(HEAP16.subarray(samples >> 1, (samples >> 1) + count), until, channels);
});
// Frames handed to the worklet and not yet played; negative while no sound runs.
EM_JS(double, page_sound_queued, (), { return Module.page.soundQueued(); });
// 1 while the page holds the run still; 2 when it wants the run over at once, to start
// another.
EM_JS(int, page_hold, (), { return Module.page.hold(); });
// clang-format on

enum PageHold { kGo = 0, kHeld = 1, kStop = 2 };

// The longest the browser waits for a turn while the run goes on without sleeping: behind
// its pace, or unpaced. A turn costs about 5 ms however short the sleep (timer clamping),
// so turns are spaced out, not taken every frame: ten a second leave the run 95% of the
// time.
inline constexpr double kTurnInterval = 0.1;
// How often a held run looks whether it may go on.
inline constexpr unsigned kHeldWakeMs = 50;
// The page wakes at most this often while it keeps to the sound: three frames a turn, and
// that much more sound queued in the worklet. Every frame goes to the page as it is made,
// and the page shows each at the moment its sound is heard.
inline constexpr double kShortestSleep = 0.045;
inline constexpr std::size_t kMoreQueued = machine::kSampleRate * 55 / 1000;
// Sound is posted to the worklet a turn at a time, or once this much is waiting.
inline constexpr std::size_t kPostAt = machine::kSampleRate * 30 / 1000;

// The sound on its way to the worklet, and the pacing's questions answered from it.
class PageSound : public PacedFrontEnd {
public:
    explicit PageSound(int channels) : channels_(static_cast<std::size_t>(channels)) {}

    // Frames of sound reaching clock time `until`. The page starts a run once its sound
    // plays, so that the first sample is the run's first; sound made while none runs (it
    // failed, or is not allowed) is dropped.
    void take(std::span<const std::int16_t> samples, double until) {
        until_ = until;
        if (!playing()) return;
        pending_.insert(pending_.end(), samples.begin(), samples.end());
        if (pending_.size() >= kPostAt * channels_) post();
    }

    void post() {
        if (pending_.empty()) return;
        if (playing())
            page_play(pending_.data(), pending_.size(), static_cast<int>(channels_), until_);
        pending_.clear();
    }

    static bool playing() { return page_sound_queued() >= 0.0; }
    // The run has gone on without a turn for the browser for long enough.
    bool turn_due() { return host_seconds() - last_turn_ >= kTurnInterval; }

    // The pacing's questions: the worklet, the clock, a sleep.
    SoundQueue sound() override {
        const double queued = page_sound_queued();
        if (queued < 0.0) return {};
        const std::size_t all = static_cast<std::size_t>(queued) + pending_.size() / channels_;
        return {SoundQueue::State::playing, all > kMoreQueued ? all - kMoreQueued : 0};
    }

    double host_seconds() override { return emscripten_get_now() / 1000.0; }

    void sleep(double seconds) override {
        post();
        // On the clock, the run is never ahead by more than its frame: its sleeps stay short.
        const double slept =
            playing() && seconds > 0.0 && seconds < kShortestSleep ? kShortestSleep : seconds;
        emscripten_sleep(static_cast<unsigned>(slept * 1000.0));
        last_turn_ = host_seconds();
    }

private:
    std::size_t channels_;
    std::vector<std::int16_t> pending_;
    double until_ = 0.0;  // the clock time, in seconds, that the sound taken reaches
    double last_turn_ = emscripten_get_now() / 1000.0;
};

}  // namespace host
