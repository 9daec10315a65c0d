// What retrace play's picture shows of a run of logs (host/view/player_view.h), kept alike
// by every front end that plays them: the log's tag and its place in the list, how far it
// has played, and the chip as a ChipWatch sees it, fed from the registers the log has
// written and from the first chip's voices.
#pragma once

#include <cstdint>

#include "host/play/play_run.h"
#include "host/view/chip_view.h"
#include "host/view/player_view.h"
#include "machine/opl2/voices.h"

namespace host {

class PlayWatch {
public:
    // The run hands it the first chip's voices from now on.
    explicit PlayWatch(PlayRun& run) { run.set_voice_output(&voices_); }

    // A log begins, or begins again after a seek: its tag, and the scopes start afresh.
    void begun(const PlayRun& run);
    // At each of the picture's moments.
    void frame(const PlayRun& run);
    void set_muted(std::uint16_t channels) { chip_.set_muted(channels); }

    // The picture's words now: the tag, and where the run is.
    PlayerInfo info(const PlayRun& run) const;
    const ChipState& chip() const { return chip_.state(); }

private:
    machine::opl2::VoiceSamples voices_;
    ChipWatch chip_;
    PlayerInfo info_;
};

}  // namespace host
