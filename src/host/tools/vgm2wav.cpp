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
    // Renaming the WAV into place would take the log with it.
    std::error_code not_there;
    if (std::filesystem::equivalent(in, out, not_there))
        throw UsageError(out.string() + " is the input itself; name another output");

    const LogFile opened = open_log(in, warnings);
    const VgmLog* const log = opened.log.get();

    // Everything has been checked: rendering cannot fail on the log. An interrupt leaves
    // through the clean-up that removes the WAV.
    const InterruptHandlers handlers;
    LogPlayer player(*log, play);
    const int channels = static_cast<int>(player.channels());
    OutputFile output(out);
    WavWriter wav(output, rate, std::nullopt, channels);
    std::optional<VoiceWavs> voice_wavs;
    machine::opl2::VoiceSamples voices;
    if (voice_directory) {
        if (channels != 1)
            throw UsageError("--channels: " + in.string() +
                             " plays two chips; --channels takes a log of one");
        voice_wavs.emplace(*voice_directory, "--channels", in.stem().string(),
                           "retrace-tool vgm2wav (libsndfile)", std::nullopt);
        player.set_voice_output(&voices);
    }
    Resampler resampler(
        static_cast<int>(kChipRate), rate,
        [&wav](std::span<const std::int16_t> samples) { wav.write(samples); },
        static_cast<unsigned>(channels));
    const double length = static_cast<double>(*player.length()) / kChipRate;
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
