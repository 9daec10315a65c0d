// Frames at a steady rate made from frames that the VGA showed each for its own time: the
// output frame at time origin + k / rate shows the frame that was on the screen then, so
// frames are repeated or left out as the two rates meet, and none is ever blended.
#pragma once

#include <cstdint>

#include "machine/clock.h"

namespace host {

class FrameRateConverter {
public:
    // `origin` is when the first frame began to be shown.
    FrameRateConverter(machine::Cycles origin, unsigned rate) : origin_(origin), rate_(rate) {}

    // The next frame was shown until `until`: how many output frames show it.
    std::uint64_t copies(machine::Cycles until) {
        // Output frame k is due before `until` when k x 11 / (157,500,000 x rate) s falls
        // short of it, in whole cycles of the crystal.
        const std::uint64_t due = ((until - origin_) * machine::kOscillatorHzDen * rate_ +
                                   machine::kOscillatorHzNum - 1) /
                                  machine::kOscillatorHzNum;
        const std::uint64_t n = due - made_;
        made_ = due;
        return n;
    }

private:
    machine::Cycles origin_;
    std::uint64_t rate_;
    std::uint64_t made_ = 0;
};

}  // namespace host
