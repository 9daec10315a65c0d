#include "host/play/play_watch.h"

#include <array>
#include <optional>

namespace host {

void PlayWatch::begun(const PlayRun& run) {
    const Gd3Tag& tag = run.log().log->tag();
    info_.title = tag.title;
    info_.game = tag.game;
    info_.system = tag.system;
    info_.author = tag.author;
    info_.date = tag.date;
    info_.file = run.path().filename().string();
    info_.index = run.index();
    info_.count = run.count();
    chip_.forget_voices();
    for (auto& voice : voices_) voice.clear();
}

void PlayWatch::frame(const PlayRun& run) {
    // The registers as the log has written them: those that changed are this frame's.
    const std::array<std::uint8_t, 256>& registers = run.player().registers(0);
    for (unsigned reg = 0; reg < registers.size(); ++reg)
        if (registers[reg] != chip_.state().registers[reg])
            chip_.on_write(static_cast<std::uint8_t>(reg), registers[reg]);
    if (!voices_[0].empty()) chip_.on_voices(voices_);
    for (auto& voice : voices_) voice.clear();
    chip_.end_frame(run.player().synth(0));
}

PlayerInfo PlayWatch::info(const PlayRun& run) const {
    PlayerInfo info = info_;
    info.position = static_cast<double>(run.player().position()) / kChipRate;
    const std::optional<std::uint64_t> length = run.player().length();
    info.length =
        length ? std::optional<double>(static_cast<double>(*length) / kChipRate) : std::nullopt;
    info.paused = run.halted();
    return info;
}

}  // namespace host
