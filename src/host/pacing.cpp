#include "host/pacing.h"

namespace host {

double sound_paced_wait(std::size_t queued, double rate) {
    const double ahead = static_cast<double>(queued) / rate - kSoundQueueTarget;
    return ahead > 0.0 ? ahead : 0.0;
}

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

}  // namespace host
