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

// A fresh PC in mode 0Dh with the program's screen set up, the platform bound to it.
struct Screen {
    Screen() {
        display::reset_screen_state();
        object3d::reset_state();
        display::init_screen();
        display::build_row_table();
    }
    std::unique_ptr<machine::Pc> pc = std::make_unique<machine::Pc>();
    machine::PlatformBinding binding{*pc};
};

void draw_one_page() {
    object3d::transform_object();
    object3d::project_points();
    display::draw_object();
    object3d::step_angles();
}

void BM_DrawnPage(benchmark::State& state) {
    const Screen screen;
    int page = 0;
    for (auto _ : state) {
        display::draw_page = page % 2 ? 8008 : 8;
        draw_one_page();
        ++page;
    }
    benchmark::DoNotOptimize(screen.pc->vga().plane(0).data());
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(page), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawnPage)->Unit(benchmark::kMicrosecond);

void BM_Snapshot(benchmark::State& state) {
    const Screen screen;
    display::draw_page = 8;
    draw_one_page();
    auto frame = std::make_unique<machine::Frame>();
    for (auto _ : state) {
        screen.pc->vga().snapshot(*frame);
        benchmark::DoNotOptimize(frame->pixels.data());
    }
}
BENCHMARK(BM_Snapshot)->Unit(benchmark::kMicrosecond);

}  // namespace
