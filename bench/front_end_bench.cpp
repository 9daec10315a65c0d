// What the front ends cost the host. The window front end runs the virtual PC in real time,
// so the host time one second of the demo takes, unpaced, is the share of a core it needs
// for the program and the chip before anything is drawn.
#include <benchmark/benchmark.h>

#include <memory>

#include "host/formats/png_writer.h"
#include "host/formats/vgm_writer.h"
#include "host/run/inspector.h"
#include "host/run/run.h"
#include "host/view/picture_layout.h"
#include "platform/hardware.h"

namespace {

constexpr double kSeconds = 5.0;

// What the benchmarks take from a run of the demo with Esc pressed at `seconds`.
struct Kept final : host::Sink {
    unsigned takes() const override { return kSamples | kChipWrites; }
    void on_retrace(const machine::ShownFrame& shown) override {
        if (keep_frames) frames.push_back(shown.frame());
    }
    void on_samples(std::span<const std::int16_t> samples) override {
        benchmark::DoNotOptimize(samples.data());
    }
    void on_chip_write(const machine::ChipWrite& write) override { writes.push_back(write); }
    void on_end(const host::RunEnd& run_end) override { end = run_end.end_cycle; }
    bool keep_frames = false;
    std::vector<machine::Frame> frames;
    std::vector<machine::ChipWrite> writes;
    machine::Cycles end = 0;
};

Kept run_demo(double seconds, bool keep_frames, bool inspected = false) {
    host::Run run;
    Kept kept;
    kept.keep_frames = keep_frames;
    host::Inspector inspector;
    if (inspected) run.add(inspector);
    run.add(kept);
    run.press_at(machine::seconds_to_cycles(seconds), platform::keyboard::kEscape);
    run.run();
    return kept;
}

void BM_DemoUnpaced(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(run_demo(kSeconds, false).end);
    }
    // Virtual seconds run per host second: its inverse is the share of a core.
    state.counters["virtual_s"] =
        benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DemoUnpaced)->Unit(benchmark::kMillisecond);

// The same with the inspector shown: its panel drawn at every frame, the chip's voices made.
void BM_DemoUnpacedInspected(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(run_demo(kSeconds, false, true).end);
    }
    state.counters["virtual_s"] =
        benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DemoUnpacedInspected)->Unit(benchmark::kMillisecond);

// The panel drawn once, as the inspector draws it at every frame while it is shown.
void BM_Panel(benchmark::State& state) {
    host::Run run;
    host::Inspector inspector;
    run.add(inspector);
    run.press_at(machine::seconds_to_cycles(3.0), platform::keyboard::kEscape);
    run.run();
    host::IndexedImage panel(host::kPanelWidth, host::kPanelHeight);
    const auto page = static_cast<host::PanelPage>(state.range(0));
    for (auto _ : state) {
        host::draw_panel(inspector.state(), page, panel);
        benchmark::DoNotOptimize(panel.pixels.data());
    }
}
BENCHMARK(BM_Panel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// --frames writes one of these for every frame: 70 a second of the recording.
void BM_FramePng(benchmark::State& state) {
    const Kept run = run_demo(3.0, true);
    const machine::Frame& frame = run.frames.back();
    for (auto _ : state) benchmark::DoNotOptimize(host::encode_png(frame, {.vga_aspect = true}));
}
BENCHMARK(BM_FramePng)->Unit(benchmark::kMicrosecond);

// The window scales every frame on the CPU to its place on the screen, 70 times a second.
void BM_PictureScale(benchmark::State& state) {
    const Kept run = run_demo(3.0, true);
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
    const Kept run = run_demo(60.0, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(host::encode_vgm(run.writes, run.end, u"retrace"));
}
BENCHMARK(BM_VgmOfAMinute)->Unit(benchmark::kMillisecond);

}  // namespace
