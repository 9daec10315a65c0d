#include "host/play/play_run.h"

#include <algorithm>
#include <cmath>

#include "host/io/errors.h"

namespace host {

PlayRun::PlayRun(std::vector<std::filesystem::path> logs, PlayOptions options, std::ostream& errors)
    : logs_(std::move(logs)), options_(options), errors_(errors) {}

bool PlayRun::open_from(std::size_t from, int step) {
    for (std::size_t i = from; i < logs_.size(); i += static_cast<std::size_t>(step)) {
        try {
            auto opened = std::make_unique<LogFile>(open_log(logs_[i], errors_));
            player_ = std::make_unique<LogPlayer>(*opened->log, options_);
            player_->set_voice_output(voices_);
            player_->set_heard(heard_);
            current_ = std::move(opened);
            index_ = i;
            ++played_;
            begun();
            return true;
        } catch (const UsageError& e) {
            errors_ << e.what() << "\n";
        } catch (const HostError& e) {
            errors_ << e.what() << "\n";
        }
        if (step < 0 && i == 0) break;
    }
    return false;
}

void PlayRun::begun() {
    for (PlaySink* sink : sinks_) sink->on_log(*this);
}

unsigned PlayRun::run() {
    if (!open_from(0, 1)) return 0;
    block_.assign(2 * kFrameSamples, 0);
    while (!stopped_) {
        std::size_t made = 0;
        while (made < kFrameSamples && player_) {
            const unsigned channels = player_->channels();
            mono_.resize((kFrameSamples - made) * channels);
            const std::size_t n = player_->render(mono_);
            for (std::size_t i = 0; i < n; ++i) {
                block_[2 * (made + i)] = mono_[i * channels];
                block_[2 * (made + i) + 1] = mono_[i * channels + channels - 1];
            }
            made += n;
            if (made < kFrameSamples && !open_from(index_ + 1, 1)) player_.reset();
        }
        if (made > 0) {
            frames_played_ += made;
            const std::span<const std::int16_t> sound(block_.data(), 2 * made);
            for (PlaySink* sink : sinks_) sink->on_samples(sound);
        }
        if (!player_) break;  // the playlist has ended
        for (PlaySink* sink : sinks_) sink->on_frame(*this);
        if (!pacing_) continue;
        player_->look_ahead(kLookAhead);
        pacing_->pace();
        while (halted_ && !stopped_) pacing_->wait_halted();
    }
    return played_;
}

void PlayRun::next() {
    if (!open_from(index_ + 1, 1)) stop();
}

void PlayRun::previous() {
    if (index_ == 0 || !open_from(index_ - 1, -1)) restart();
}

void PlayRun::restart() {
    player_->seek(0);
    begun();
}

void PlayRun::seek_by(double seconds) {
    const auto delta = static_cast<std::int64_t>(std::llround(seconds * kChipRate));
    const auto at = static_cast<std::int64_t>(player_->position());
    player_->seek(static_cast<std::uint64_t>(std::max<std::int64_t>(0, at + delta)));
    begun();
}

void PlayRun::set_forever(bool forever) { player_->set_forever(forever); }

void PlayRun::set_voice_output(machine::opl2::VoiceSamples* voices) {
    voices_ = voices;
    if (player_) player_->set_voice_output(voices);
}

void PlayRun::set_heard(machine::opl2::VoiceMask heard) {
    heard_ = heard;
    if (player_) player_->set_heard(heard);
}

}  // namespace host
