// The page's second module: the inspector's panel drawn by the code that draws it in the
// window and the recorder, from the state that the page's own module keeps of each frame
// (web_front_end.cpp), and the panel's words for the channels left unheard. The page
// fetches it only when the panel or a channel's mute is first asked for, so that a first
// visit carries none of the panel's text and drawing.
#include <emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/view/canvas.h"
#include "host/view/chip_view.h"
#include "host/view/inks.h"
#include "host/view/inspected_picture.h"
#include "host/view/panel.h"
#include "host/web/page_image.h"
#include "machine/vga.h"

namespace host {

namespace {

PanelState g_state;
IndexedImage g_panel(kPanelWidth, kPanelHeight);
std::vector<std::uint32_t> g_pixels;
}  // namespace

}  // namespace host

extern "C" {

// Where the page puts the state to draw: `size` bytes, which must be the state's own size
// (both modules are one build's); nullptr if they are not.
EMSCRIPTEN_KEEPALIVE void* retrace_panel_input(std::size_t size) {
    return size == sizeof(host::PanelState) ? &host::g_state : nullptr;
}

// The panel of the state put in, on its live page (0) or its registers (1), as RGBA bytes,
// kPanelWidth pixels a row. The page scales it by whole numbers, pixelated, as it does the
// picture drawn the cheap way: each of its pixels a square block of the screen's.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* retrace_draw_panel(int page) {
    using namespace host;
    draw_panel(g_state, page == 1 ? PanelPage::registers : PanelPage::live, g_panel);
    g_pixels.resize(g_panel.pixels.size());
    draw_scaled(g_panel, canvas_order(panel_palette(g_state.machine.palette)), 1, g_pixels.data(),
                std::ptrdiff_t{kPanelWidth} * 4, kPanelWidth, kPanelHeight);
    return g_pixels.data();
}

// The panel last drawn beside the frame whose 64,000 pixel values are at `frame`, as the
// window's F12 and the recorder's --inspect --screenshot save them: an image of palette
// indices, described by five numbers: where its pixels are, its width and height, where
// the palette's 8-bit RGB colours are and how many its pixels use.
EMSCRIPTEN_KEEPALIVE const std::uintptr_t* retrace_inspected(const std::uint8_t* frame) {
    using namespace host;
    static std::unique_ptr<machine::Frame> shown = std::make_unique<machine::Frame>();
    static IndexedImage image(kInspectedWidth, kInspectedHeight);
    static Palette palette;
    std::memcpy(shown->pixels.data(), frame, shown->pixels.size());
    compose_inspected(*shown, g_panel, image);
    palette = panel_palette(g_state.machine.palette);
    return describe_image(image, palette, ink::kCount);
}

// Which channels are left unheard, in the panel's words ("muted 2 5", "solo 3"); empty if
// none.
EMSCRIPTEN_KEEPALIVE const char* retrace_muted_line(int muted) {
    static std::string line;
    line = host::muted_line(static_cast<std::uint16_t>(muted));
    return line.c_str();
}

}  // extern "C"
