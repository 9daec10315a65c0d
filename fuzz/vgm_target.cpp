// Any bytes as vgm2wav's input: the VGM reader and the synthesizer behind it, the
// rendered length capped so that a log of long waits still runs in a moment. A file the
// reader refuses must be refused with a UsageError, never worse.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/output_file.h"
#include "host/vgm2wav.h"
#include "machine/clock.h"

namespace {

// Two seconds of the chip's sound: past the first waits of any log, which is where the
// reader's and the synthesizer's state is made.
constexpr std::size_t kMaxSamples = 2 * machine::kSampleRate;

struct Enough {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t rendered = 0;
    try {
        host::render_vgm(std::span(data, size), [&rendered](std::span<const std::int16_t> block) {
            rendered += block.size();
            if (rendered >= kMaxSamples) throw Enough{};
        });
    } catch (const host::UsageError&) {
    } catch (const Enough&) {
    }
    return 0;
}
