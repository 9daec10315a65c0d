// Any bytes as vgm2wav's log, once read: the scan that refuses a bad log with a
// UsageError, and for a log it accepts the header's chip and the rendering through the
// synthesizer, which must then not fail. The rendered length is capped, so that a log of
// long waits still runs in a moment.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/formats/vgm_format.h"
#include "host/io/errors.h"
#include "host/tools/vgm2wav.h"
#include "machine/clock.h"

namespace {

// Two seconds of the chip's sound: past the first waits of any log, which is where the
// reader's and the synthesizer's state is made.
constexpr std::size_t kMaxSamples = 2 * machine::kSampleRate;

struct Enough {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> log(data, size);
    try {
        static_cast<void>(host::scan_vgm(log));
    } catch (const host::UsageError&) {
        return 0;
    }
    static_cast<void>(host::vgm::ym3812_clock(log));
    std::size_t rendered = 0;
    try {
        host::render_vgm(log, [&rendered](std::span<const std::int16_t> block) {
            rendered += block.size();
            if (rendered >= kMaxSamples) throw Enough{};
        });
    } catch (const Enough&) {
    }
    return 0;
}
