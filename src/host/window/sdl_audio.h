// The chip's sound through SDL's default audio device. SDL converts the chip's 49,716 Hz
// to whatever the device runs at; its callback, on SDL's audio thread, only ever takes
// from the ring, and plays silence for what is not there.
#pragma once

#include <SDL_audio.h>

#include <memory>
#include <string>

#include "host/window/audio_ring.h"
#include "machine/clock.h"

namespace host {

class AudioOutput {
public:
    static constexpr int kRate = machine::kSampleRate;

    // The opened device, paused; nullptr (and `error` says why) if there is none. With two
    // channels, the ring holds left-right frames.
    static std::unique_ptr<AudioOutput> open(AudioRing& ring, std::string& error, int channels = 1);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Paused, as it opens, the device plays silence and takes nothing from the ring.
    void set_paused(bool paused);
    // False once the device has gone (unplugged, its server ended).
    bool playing() const;

private:
    AudioOutput(AudioRing& ring) : ring_(ring) {}
    static void callback(void* self, Uint8* stream, int bytes);

    AudioRing& ring_;
    SDL_AudioDeviceID device_ = 0;
};

}  // namespace host
