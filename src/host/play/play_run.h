// The player's run: the logs of a playlist played one after another through the
// synthesizer, gaplessly (the next log's first sample follows the last one's last), the
// sound and the picture's moments handed to the sinks plugged in, at the pace of a pacing,
// as the demo's run does (host/run/run.h). Here nothing owns the loop but the run itself:
// it makes a frame's worth of sound, hands it over, and gives the pacing its turn. The
// pacing's events steer it: pause, seek, next and previous, loop for ever, stop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "host/play/log_file.h"
#include "host/play/log_player.h"
#include "host/run/pacing.h"

namespace host {

class PlayRun;

class PlaySink {
public:
    virtual ~PlaySink() = default;
    // A log begins (or begins again after a seek or a restart).
    virtual void on_log(const PlayRun&) {}
    // The sound, as left-right frames: a log of one chip is the same on both sides.
    virtual void on_samples(std::span<const std::int16_t>) {}
    // A picture's moment: 70 times a second of sound.
    virtual void on_frame(const PlayRun&) {}
};

class PlayRun {
public:
    // Frames of sound a picture's moment comes after: a 70th of a second, as the demo's.
    static constexpr std::size_t kFrameSamples = kChipRate / 70;
    // The log's states are kept ahead of the play at eight times its speed, while the
    // front end would sleep, so that a seek forward finds one near.
    static constexpr std::size_t kLookAhead = 8 * kFrameSamples;

    // A log that cannot be played is one line on `errors` when its turn comes, and the next
    // plays; so are the warnings of the ones that play.
    PlayRun(std::vector<std::filesystem::path> logs, PlayOptions options, std::ostream& errors);

    void add(PlaySink& sink) { sinks_.push_back(&sink); }
    void set_pacing(Pacing* pacing) { pacing_ = pacing; }

    // Plays to the end of the playlist, or until stop(); returns how many logs could be
    // played, 0 when none.
    unsigned run();

    // The pacing's commands.
    void stop() { stopped_ = true; }
    void set_halted(bool halted) { halted_ = halted; }
    bool halted() const { return halted_; }
    void next();
    void previous();
    void restart();
    // Seconds on (or back, when negative) in the log playing, from where it is.
    void seek_by(double seconds);
    // The first chip's voices of every log played, appended as they are made (LogPlayer).
    void set_voice_output(machine::opl2::VoiceSamples* voices);
    // The voices heard from now on, of every log (LogPlayer::set_heard).
    void set_heard(machine::opl2::VoiceMask heard);
    // The log playing loops for ever, with no fade, until the next log begins.
    void set_forever(bool forever);
    bool forever() const { return player_->forever(); }

    // The log playing.
    const std::filesystem::path& path() const { return logs_[index_]; }
    std::size_t index() const { return index_; }
    std::size_t count() const { return logs_.size(); }
    const LogFile& log() const { return *current_; }
    const LogPlayer& player() const { return *player_; }
    // The sound handed over so far, in frames, all logs together: the pacing's clock.
    std::uint64_t frames_played() const { return frames_played_; }

private:
    // The first log from `from` on, forward or back, that opens; false when none does.
    bool open_from(std::size_t from, int step);
    void begun();

    std::vector<std::filesystem::path> logs_;
    PlayOptions options_;
    std::ostream& errors_;
    std::vector<PlaySink*> sinks_;
    Pacing* pacing_ = nullptr;
    std::size_t index_ = 0;
    std::unique_ptr<LogFile> current_;
    std::unique_ptr<LogPlayer> player_;
    machine::opl2::VoiceSamples* voices_ = nullptr;
    machine::opl2::VoiceMask heard_ = machine::opl2::kAllVoices;
    unsigned played_ = 0;
    bool stopped_ = false;
    bool halted_ = false;
    std::uint64_t frames_played_ = 0;
    std::vector<std::int16_t> block_;
    std::vector<std::int16_t> mono_;
};

}  // namespace host
