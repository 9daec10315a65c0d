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
             std::ostream& warnings, bool progress, PlayOptions play) {
    check_rate_option(rate);
    check_play_options(play);
    // Renaming the WAV into place would take the log with it.
    std::error_code not_there;
    if (std::filesystem::equivalent(in, out, not_there))
        throw UsageError(out.string() + " is the input itself; name another output");

    const VgmFile file = read_vgm_file(in);
    const std::string name = in.string() + (file.inflated ? " (inflated)" : "");
    std::optional<VgmLog> log;
    try {
        log.emplace(file.bytes);
    } catch (const UsageError& e) {
        throw UsageError(name + ": " + e.what());
    }
    const VgmContents& contents = log->contents();
    const std::string skipped = describe_skipped(contents);
    // Silence from a log that plays other chips, or names no YM3812, is not what was asked.
    if (contents.ym3812_writes == 0 &&
        (!contents.skipped.empty() || vgm::ym3812_clock(file.bytes) == 0))
        throw UsageError(name + ": no YM3812 writes to render" +
                         (skipped.empty() ? "" : "; skipped " + skipped));
    if (!skipped.empty()) warnings << name << ": warning: skipped " << skipped << "\n";
    if (!log->loop_problem().empty())
        warnings << name << ": warning: " << log->loop_problem() << "; played as no loop\n";
    // The synthesizer has the one clock; a log of a chip at another plays off its pitch.
    if (const std::uint32_t clock = vgm::ym3812_clock(file.bytes);
        clock != 0 && clock != vgm::kYm3812ClockHz) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.3f", double{vgm::kYm3812ClockHz} / clock);
        warnings << name << ": warning: the header's YM3812 runs at " << clock
                 << " Hz; rendered at " << vgm::kYm3812ClockHz << " Hz, every pitch is " << ratio
                 << " times the log's\n";
    }

    // Everything has been checked: rendering cannot fail on the log. An interrupt leaves
    // through the clean-up that removes the WAV.
    const InterruptHandlers handlers;
    LogPlayer player(*log, play);
    const int channels = static_cast<int>(player.channels());
    OutputFile output(out);
    WavWriter wav(output, rate, std::nullopt, channels);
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
        shown.at(static_cast<double>(player.position()) / kChipRate);
    }
    resampler.finish();
    wav.finish();
    throw_if_interrupted();
    output.commit();
}

}  // namespace host
