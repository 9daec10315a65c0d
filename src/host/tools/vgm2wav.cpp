#include "host/tools/vgm2wav.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

#include "host/formats/resampler.h"
#include "host/formats/vgm_file.h"
#include "host/formats/vgm_format.h"
#include "host/formats/vgm_log.h"
#include "host/formats/wav_writer.h"
#include "host/io/interrupt.h"
#include "host/io/output_file.h"
#include "host/io/progress.h"
#include "host/outputs/voice_wavs.h"
#include "host/play/log_file.h"
#include "host/play/log_player.h"
#include "machine/clock.h"

namespace host {

namespace {

// A log that plays longer than this is told of before it is rendered: its WAV is large.
constexpr double kLongLogSeconds = 3600.0;

// "1:02:03" for a long log.
std::string clock_time(double seconds) {
    const auto whole = static_cast<unsigned long long>(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                  whole % 60);
    return text;
}

}  // namespace

void render_vgm(std::span<const std::uint8_t> file,
                const std::function<void(std::span<const std::int16_t>)>& sink, PlayOptions play) {
    const VgmLog log(file);
    LogPlayer player(log, play);
    std::vector<std::int16_t> buffer(4096 * player.channels());
    while (const std::size_t frames = player.render(buffer))
        sink(std::span<const std::int16_t>(buffer.data(), frames * player.channels()));
}

VgmContents scan_vgm(std::span<const std::uint8_t> file) { return VgmLog(file).contents(); }

void vgm2wav(const std::filesystem::path& in, const std::filesystem::path& out, int rate,
             std::ostream& warnings, bool progress, PlayOptions play,
             const std::optional<std::filesystem::path>& voice_directory) {
    check_rate_option(rate);
    check_play_options(play);
    if (out.empty()) throw UsageError("an empty file name for the WAV");
    if (voice_directory && voice_directory->empty())
        throw UsageError("--channels: an empty file name");
    // Renaming the WAV into place would take the log with it.
    std::error_code not_there;
    if (std::filesystem::equivalent(in, out, not_there))
        throw UsageError(out.string() + " is the input itself; name another output");

    const LogFile opened = open_log(in, warnings);
    const VgmLog* const log = opened.log.get();

    LogPlayer player(*log, play);
    const int channels = static_cast<int>(player.channels());
    // The waits of a log can add up to years (each 3 bytes may wait 1.5 s): what the
    // recorder would never make is refused, and a large WAV is told of before it is begun.
    const double length = static_cast<double>(*player.length()) / kChipRate;
    const std::uint64_t most_frames =
        (*player.length() + kChipRate) * static_cast<std::uint64_t>(rate) / kChipRate;
    if (length > kMaxSoundSeconds)
        throw UsageError(opened.name + ": it plays for " + clock_time(length) +
                         ", longer than the 24 hours vgm2wav renders");
    if (length > kLongLogSeconds) {
        char size[32];
        std::snprintf(size, sizeof size, "%.1f GB",
                      static_cast<double>(most_frames) * 2 * channels / 1e9);
        warnings << opened.name << ": warning: the log plays for " << clock_time(length)
                 << "; its WAV takes " << size << "\n";
    }

    // Everything has been checked: rendering cannot fail on the log. An interrupt leaves
    // through the clean-up that removes the WAV.
    const InterruptHandlers handlers;
    OutputFile output(out);
    WavWriter wav(output, rate, most_frames, channels);
    // A log the recorder wrote carries its title over into the WAV the recorder would
    // have written.
    if (!log->tag().title.empty()) wav.tag(log->tag().title, kVgm2WavSoftware);
    std::optional<VoiceWavs> voice_wavs;
    machine::opl2::VoiceSamples voices;
    if (voice_directory) {
        if (channels != 1)
            throw UsageError("--channels: " + opened.name +
                             " plays two chips; --channels takes a log of one");
        std::string title = log->tag().title;
        if (title.empty()) title = in == "-" ? "retrace" : in.stem().string();
        // The voices are at the chip's rate, whatever --rate the mix is written at.
        voice_wavs.emplace(*voice_directory, "--channels", title, kVgm2WavSoftware,
                           *player.length() + 1);
        player.set_voice_output(&voices);
    }
    Resampler resampler(
        static_cast<int>(kChipRate), rate,
        [&wav](std::span<const std::int16_t> samples) { wav.write(samples); },
        static_cast<unsigned>(channels));
    Progress shown(progress ? stderr : nullptr, "rendering", length);
    std::vector<std::int16_t> buffer(4096 * player.channels());
    while (const std::size_t frames = player.render(buffer)) {
        throw_if_interrupted();
        resampler.write(std::span<const std::int16_t>(buffer.data(), frames * player.channels()));
        if (voice_wavs) {
            voice_wavs->write(voices);
            for (auto& voice : voices) voice.clear();
        }
        shown.at(static_cast<double>(player.position()) / kChipRate);
    }
    resampler.finish();
    wav.finish();
    throw_if_interrupted();
    if (!voice_wavs) {
        output.commit();
        return;
    }
    voice_wavs->finish();
    commit_together({&output, &voice_wavs->directory()});
}

}  // namespace host
