// The virtual PC's video: one drawn page of the turning cube (transform, projection, the
// clear of the window and the 12 triangles, every access through the platform), and one
// frame converted from the planes for a listener.
#include <benchmark/benchmark.h>

#include <memory>

#include "display/display.h"
#include "display/draw_object.h"
#include "machine/pc.h"
#include "machine/platform_binding.h"
#include "object3d/object3d.h"

namespace {

void BM_DrawnPage(benchmark::State& state) {
    auto pc = std::make_unique<machine::Pc>();
    const machine::PlatformBinding binding(*pc);
    display::reset_screen_state();
    object3d::reset_state();
    display::init_screen();
    display::build_row_table();
    int page = 0;
    for (auto _ : state) {
        display::draw_page = page % 2 ? 8008 : 8;
        object3d::transform_object();
        object3d::project_points();
        display::draw_object();
        object3d::step_angles();
        ++page;
    }
    benchmark::DoNotOptimize(pc->vga().plane(0).data());
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(page), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawnPage);

void BM_Snapshot(benchmark::State& state) {
    auto pc = std::make_unique<machine::Pc>();
    const machine::PlatformBinding binding(*pc);
    display::reset_screen_state();
    object3d::reset_state();
    display::init_screen();
    display::build_row_table();
    display::draw_page = 8;
    display::draw_object();
    auto frame = std::make_unique<machine::Frame>();
    for (auto _ : state) {
        pc->vga().snapshot(*frame);
        benchmark::DoNotOptimize(frame->pixels.data());
    }
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMicrosecond);

}  // namespace
