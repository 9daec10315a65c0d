// The pacing's questions as a window answers them: the sound device's queue, SDL's clock
// and SDL's sleep. The demo's window and the player's share it.
#pragma once

#include <SDL.h>

#include <memory>

#include "host/run/pacing.h"
#include "host/window/audio_ring.h"
#include "host/window/sdl_audio.h"

namespace host {

class DevicePacing : public PacedFrontEnd {
public:
    // `audio` may be none: then the clock paces. The ring holds `channels` samples a frame.
    DevicePacing(std::unique_ptr<AudioOutput> audio, AudioRing& ring, unsigned channels)
        : audio_(std::move(audio)), ring_(ring), channels_(channels) {}

    SoundQueue sound() override {
        using State = SoundQueue::State;
        if (!audio_) return {};
        const std::size_t queued = ring_.size() / channels_;
        if (!audio_started_) return {State::held, queued};
        return {audio_->playing() ? State::playing : State::none, queued};
    }

    void start_sound() override {
        audio_->set_paused(false);
        audio_started_ = true;
    }

    double host_seconds() override {
        return static_cast<double>(SDL_GetPerformanceCounter()) /
               static_cast<double>(SDL_GetPerformanceFrequency());
    }

    void sleep(double seconds) override {
        const auto ms = static_cast<Uint32>(seconds * 1000.0);
        SDL_Delay(ms > 0 ? ms : 1);
    }

protected:
    bool has_sound() const { return audio_ != nullptr; }
    bool sound_started() const { return audio_started_; }
    // Paused, the device plays silence and takes nothing from the ring.
    void pause_sound(bool paused) {
        if (audio_ && audio_started_) audio_->set_paused(paused);
    }
    bool sound_playing() const { return audio_ && audio_->playing(); }
    AudioRing& ring() { return ring_; }

private:
    std::unique_ptr<AudioOutput> audio_;
    AudioRing& ring_;
    unsigned channels_;
    bool audio_started_ = false;
};

}  // namespace host
