#include "host/play/log_file.h"

#include <cstdio>

#include "host/formats/vgm_format.h"
#include "host/io/errors.h"
#include "host/io/input_file.h"

namespace host {

LogFile open_log(const std::filesystem::path& path, std::ostream& warnings) {
    LogFile opened;
    opened.file = std::make_unique<VgmFile>(read_vgm_file(path));
    const std::vector<std::uint8_t>& bytes = opened.file->bytes;
    opened.name = input_name(path) + (opened.file->inflated ? " (inflated)" : "");
    const std::string& name = opened.name;
    try {
        opened.log = std::make_unique<VgmLog>(bytes);
    } catch (const UsageError& e) {
        throw UsageError(name + ": " + e.what());
    }
    const VgmContents& contents = opened.log->contents();
    const std::string skipped = describe_skipped(contents);
    // Silence from a log that plays other chips, or names no YM3812, is not what was asked.
    if (contents.ym3812_writes == 0 && (!contents.skipped.empty() || vgm::ym3812_clock(bytes) == 0))
        throw UsageError(name + ": no YM3812 writes to render" +
                         (skipped.empty() ? "" : "; skipped " + skipped));
    if (!skipped.empty()) warnings << name << ": warning: skipped " << skipped << "\n";
    if (!opened.log->loop_problem().empty())
        warnings << name << ": warning: " << opened.log->loop_problem() << "; played as no loop\n";
    // The synthesizer has the one clock; a log of a chip at another plays off its pitch.
    if (const std::uint32_t clock = vgm::ym3812_clock(bytes);
        clock != 0 && clock != vgm::kYm3812ClockHz) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.3f", double{vgm::kYm3812ClockHz} / clock);
        warnings << name << ": warning: the header's YM3812 runs at " << clock
                 << " Hz; rendered at " << vgm::kYm3812ClockHz << " Hz, every pitch is " << ratio
                 << " times the log's\n";
    }
    return opened;
}

}  // namespace host
