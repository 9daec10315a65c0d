// What the front ends cost the host. The window front end runs the virtual PC in real time,
// so the host time one second of the demo takes, unpaced, is the share of a core it needs
// for the program and the chip before anything is drawn.
#include <benchmark/benchmark.h>

#include <memory>

#include "host/formats/png_writer.h"
#include "host/formats/vgm_writer.h"
#include "host/run/headless.h"
#include "host/view/picture_layout.h"
#include "shell/shell.h"

namespace {

constexpr double kSeconds = 5.0;

void BM_DemoUnpaced(benchmark::State& state) {
    for (auto _ : state) {
        machine::HeadlessOptions options =
            machine::press_escape_at(machine::seconds_to_cycles(kSeconds));
        options.on_samples = [](std::span<const std::int16_t> samples) {
            benchmark::DoNotOptimize(samples.data());
        };
        benchmark::DoNotOptimize(machine::run_headless(shell::run_program, options));
    }
    // Virtual seconds run per host second: its inverse is the share of a core.
    state.counters["virtual_s"] =
        benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DemoUnpaced)->Unit(benchmark::kMillisecond);

// --frames writes one of these for every frame: 70 a second of the recording.
void BM_FramePng(benchmark::State& state) {
    machine::HeadlessOptions options = machine::press_escape_at(machine::seconds_to_cycles(3.0));
    options.keep_frames = true;
    const machine::HeadlessResult run = machine::run_headless(shell::run_program, options);
    const machine::Frame& frame = run.frames.back();
    for (auto _ : state) benchmark::DoNotOptimize(host::encode_png(frame, {.vga_aspect = true}));
}
BENCHMARK(BM_FramePng)->Unit(benchmark::kMicrosecond);

// The window scales every frame on the CPU to its place on the screen, 70 times a second.
void BM_PictureScale(benchmark::State& state) {
    machine::HeadlessOptions options = machine::press_escape_at(machine::seconds_to_cycles(3.0));
    options.keep_frames = true;
    const machine::HeadlessResult run = machine::run_headless(shell::run_program, options);
    const host::PictureLayout layout =
        host::layout_picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    host::PictureScaler scaler(layout);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(layout.width * layout.height));
    std::size_t i = 0;
    for (auto _ : state) {
        // Frame after frame, as the window gets them.
        scaler.scale(run.frames[i++ % run.frames.size()], out.data(), layout.width * 4);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PictureScale)
    ->Args({960, 720})
    ->Args({1111, 777})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);

void BM_VgmOfAMinute(benchmark::State& state) {
    const machine::HeadlessResult run = machine::run_headless(
        shell::run_program, machine::press_escape_at(machine::seconds_to_cycles(60.0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(host::encode_vgm(run.chip_writes, run.end_cycle, u"retrace"));
}
BENCHMARK(BM_VgmOfAMinute)->Unit(benchmark::kMillisecond);

}  // namespace
