#include "host/run/pacing.h"

#include "machine/clock.h"

namespace host {

namespace {

// Seconds to sleep before the PC may run on, with `queued` samples waiting.
double sound_wait(std::size_t queued) {
    const double ahead =
        static_cast<double>(queued) / static_cast<double>(machine::kSampleRate) - kSoundQueueTarget;
    return ahead > 0.0 ? ahead : 0.0;
}

}  // namespace

double WallClockPacer::wait(double virtual_seconds, double host_seconds) {
    const double due = host_anchor_ + (virtual_seconds - virtual_anchor_);
    if (!anchored_ || host_seconds - due > kMaxLag) {
        anchored_ = true;
        virtual_anchor_ = virtual_seconds;
        host_anchor_ = host_seconds;
        return 0.0;
    }
    return due > host_seconds ? due - host_seconds : 0.0;
}

void Pacer::pace(PacedFrontEnd& front_end, double virtual_seconds) {
    using State = SoundQueue::State;
    SoundQueue sound = front_end.sound();
    if (sound.state == State::held) {
        // The sound starts once the queue holds its target, so that it never begins by
        // running dry; until then the PC runs on to fill it.
        if (sound_wait(sound.queued) <= 0.0) return;
        front_end.start_sound();
        sound = front_end.sound();
    }
    if (sound.state == State::playing) {
        // A device that stops taking sound without saying so must not keep the front end
        // from its events: after a while the frame runs on regardless.
        for (double slept = 0.0; sound.state == State::playing && slept < kMaxLag;
             sound = front_end.sound()) {
            const double wait = sound_wait(sound.queued);
            if (wait <= 0.0) break;
            front_end.sleep(wait);
            slept += wait;
        }
        return;
    }
    const double wait = clock_.wait(virtual_seconds, front_end.host_seconds());
    if (wait > 0.0) front_end.sleep(wait);
}

}  // namespace host
