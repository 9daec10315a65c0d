// The synthesizer's speed: seconds of sound made per second, with 9, 4 and no channels
// sounding song-like notes (feedback 6 and 7, envelopes moving, frequencies sliding).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "machine/opl2/synth.h"

namespace {

constexpr std::uint8_t kModulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

// Reprograms and keys on the first `channels` channels; with 0 it writes nothing, so the synth
// runs with no note. Offset `m` reaches a channel's modulator and `m` + 3 its carrier.
void key_notes(machine::opl2::Synth& synth, int channels, int round) {
    for (int c = 0; c < channels; ++c) {
        const auto m = kModulator[c];
        const auto w = [&synth](int reg, int value) {
            synth.write_before_next_sample(static_cast<std::uint8_t>(reg),
                                           static_cast<std::uint8_t>(value));
        };
        w(0xB0 + c, 0x10);  // key off
        w(0x20 + m, 0x21), w(0x40 + m, 0x18), w(0x60 + m, 0xF4), w(0x80 + m, 0x26);
        w(0x23 + m, 0x21), w(0x43 + m, 0x00), w(0x63 + m, 0xF2), w(0x83 + m, 0x45);
        w(0xC0 + c, 0x0C | (c & 1) << 1);  // feedback 6 and 7
        // `round` runs from 0 to 15, so the largest value, on channel 8, is 68 + 128 + 15 = 211,
        // which still fits the byte.
        w(0xA0 + c, 0x44 + 16 * c + round);
        // 0x20 is the key-on bit and bits 2 to 4 hold the block: 0x31, 0x35 and 0x39 give blocks
        // 4, 5 and 6.
        w(0xB0 + c, 0x31 | (c % 3) << 2);
    }
}

void render_with(benchmark::State& state, bool voices) {
    const int channels = static_cast<int>(state.range(0));
    machine::opl2::Synth synth;
    machine::opl2::VoiceSamples made;
    if (voices) synth.set_voice_output(&made);
    synth.write_before_next_sample(0x01, 0x20);
    std::vector<std::int16_t> out(49716 / 8);  // one note every eighth of a second
    int round = 0;
    for (auto _ : state) {
        key_notes(synth, channels, round++ & 15);
        synth.generate(out);
        benchmark::DoNotOptimize(out.data());
        for (auto& voice : made) voice.clear();
    }
    const double seconds = static_cast<double>(state.iterations() * out.size()) / 49716.0;
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
void render(benchmark::State& state) { render_with(state, false); }
BENCHMARK(render)->Arg(9)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond);

// The same with each voice's own samples made beside the mix, as for the inspector.
void render_voices(benchmark::State& state) { render_with(state, true); }
BENCHMARK(render_voices)->Arg(9)->Unit(benchmark::kMillisecond);

}  // namespace
