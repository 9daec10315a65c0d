#include "host/window/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <optional>

// Last: SDL's window-system header brings Xlib, whose macros (None, Bool, Status) would
// reach into the headers after it.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace host {

namespace {

constexpr int kInitialWidth = 960;  // 3 x 320, and 720 = 3.6 x 200 at 4:3
constexpr int kInitialHeight = 720;

// SDL is told which display servers to look for, from the environment: left to probe, it
// lets the libraries it tries print their own complaints, and then falls back to drivers
// that draw nowhere, a window nobody sees. A user who names a driver gets that one.
bool choose_video_driver() {
    if (SDL_getenv("SDL_VIDEODRIVER")) return true;
    const bool x11 = SDL_getenv("DISPLAY") != nullptr;
    const bool wayland = SDL_getenv("WAYLAND_DISPLAY") != nullptr;
    if (!x11 && !wayland) return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
    return true;
}

[[noreturn]] void fail(const char* what) {
    throw NoDisplay(std::string(what) + ": " + SDL_GetError());
}

// Mesa draws OpenGL on the CPU where there is no GPU (a virtual machine, a remote or
// virtual X server): there the demo took 72% of a core at 960 x 720, against 8% with
// SDL's own software renderer for the same copy, so that one draws instead.
bool draws_on_the_cpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER, of the OpenGL headers
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name =
        get_string ? reinterpret_cast<const char*>(get_string(kGlRenderer)) : nullptr;
    if (!name) return false;
    for (const char* cpu : {"llvmpipe", "softpipe", "swrast"})
        if (std::strstr(name, cpu)) return true;
    return false;
}

// Xlib's calls that the question below needs, from the library SDL itself loads: the
// window links no X library of its own, and runs where there is none.
struct Xlib {
    decltype(&XGetWindowAttributes) get_window_attributes = nullptr;
    decltype(&XInternAtom) intern_atom = nullptr;
    decltype(&XGetWindowProperty) get_window_property = nullptr;
    decltype(&XFree) free = nullptr;
};

const Xlib* xlib() {
    static const std::optional<Xlib> calls = []() -> std::optional<Xlib> {
        void* library = SDL_LoadObject("libX11.so.6");
        if (!library) return std::nullopt;
        const auto find = [library]<class Call>(Call& call, const char* name) {
            call = reinterpret_cast<Call>(SDL_LoadFunction(library, name));
            return call != nullptr;
        };
        Xlib x;
        if (!find(x.get_window_attributes, "XGetWindowAttributes") ||
            !find(x.intern_atom, "XInternAtom") ||
            !find(x.get_window_property, "XGetWindowProperty") || !find(x.free, "XFree"))
            return std::nullopt;
        return x;
    }();
    return calls ? &*calls : nullptr;
}

// Full screen is the window manager's to give. Under an X server with none, or one that
// does not give it, SDL would take the window for full screen when it is not (the picture
// laid out for the screen, cropped to the window), after waiting a tenth of a second for
// it, while the sound ran dry.
bool window_manager_gives_full_screen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const Xlib* x = xlib();
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !x) return true;
    Display* display = info.info.x11.display;
    const ::Window root = DefaultRootWindow(display);
    // Only one client may redirect the root window's children: the window manager.
    XWindowAttributes attributes;
    if (x->get_window_attributes(display, root, &attributes) == 0 ||
        (attributes.all_event_masks & SubstructureRedirectMask) == 0)
        return false;
    // And it lists the window states it gives (EWMH's _NET_SUPPORTED).
    const Atom supported = x->intern_atom(display, "_NET_SUPPORTED", True);
    const Atom full_screen = x->intern_atom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (supported == None || full_screen == None) return false;
    Atom type;
    int format;
    unsigned long count, left;
    unsigned char* data = nullptr;
    if (x->get_window_property(display, root, supported, 0, 1 << 16, False, XA_ATOM, &type, &format,
                               &count, &left, &data) != Success ||
        !data)
        return false;
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    const bool gives =
        format == 32 && std::find(atoms, atoms + count, full_screen) != atoms + count;
    x->free(data);
    return gives;
}

}  // namespace

bool start_video(std::string& why) {
    const bool named = choose_video_driver();
    if (named && SDL_Init(SDL_INIT_VIDEO) == 0) return true;
    why = named ? SDL_GetError() : "neither DISPLAY nor WAYLAND_DISPLAY is set";
    SDL_Quit();
    return false;
}

Window::Window() {
    // Hidden until its renderer is settled: SDL may make the window again for OpenGL, and
    // whoever saw the first one (a window manager, a script) would hold a dead window.
    window_ = SDL_CreateWindow("retrace", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kInitialWidth, kInitialHeight,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (!window_) fail("cannot open a window");
    SDL_SetWindowMinimumSize(window_, machine::Frame::kWidth / 2, machine::Frame::kHeight * 3 / 5);
    // The frame loop is paced by the sound, never by the display's refresh.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && draws_on_the_cpu(renderer_)) {
        SDL_DestroyRenderer(renderer_);
        // Else SDL would back the software renderer's window with an OpenGL texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) fail("cannot draw into the window");
    SDL_ShowWindow(window_);
}

Window::~Window() {
    if (image_) SDL_DestroyTexture(image_);
    if (panel_) SDL_DestroyTexture(panel_);
    if (picture_) SDL_DestroyTexture(picture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

void Window::toggle_full_screen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    // With no window manager to ask, the window itself covers the screen, as a full-screen
    // window would, and goes back to where it was.
    if (covering_) {
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        covering_ = false;
        return;
    }
    if (!full && !window_manager_gives_full_screen(window_)) {
        SDL_Rect screen;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) != 0) return;
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_SetWindowPosition(window_, screen.x, screen.y);
        SDL_SetWindowSize(window_, screen.w, screen.h);
        covering_ = true;
        return;
    }
    // The desktop's own resolution: no mode change, and the picture is scaled as ever.
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void Window::widen(int pixels) {
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) return;
    int width, height;
    SDL_GetWindowSize(window_, &width, &height);
    SDL_Rect usable{0, 0, width + pixels, height};
    SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window_), &usable);
    const int wider = std::min(width + pixels, usable.w);
    if (wider <= width) return;
    SDL_SetWindowSize(window_, wider, height);
    // Moved left as far as it must to stay on the display.
    int x, y;
    SDL_GetWindowPosition(window_, &x, &y);
    if (x + wider > usable.x + usable.w)
        SDL_SetWindowPosition(window_, std::max(usable.x, usable.x + usable.w - wider), y);
    widened_by_ = wider - width;
}

void Window::narrow() {
    const int by = widened_by_;
    widened_by_ = 0;
    if (by == 0 || (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)))
        return;
    int width, height;
    SDL_GetWindowSize(window_, &width, &height);
    if (width > by) SDL_SetWindowSize(window_, width - by, height);
}

std::pair<int, int> Window::size() const {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    return {width, height};
}

void Window::show(const IndexedImage& image, const Palette& palette, int scale) {
    const int width = image.width * scale, height = image.height * scale;
    if (!image_ || width != image_width_ || height != image_height_) {
        if (image_) SDL_DestroyTexture(image_);
        image_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   width, height);
        image_width_ = width;
        image_height_ = height;
        if (!image_) return;
    }
    void* pixels;
    int pitch;
    if (SDL_LockTexture(image_, nullptr, &pixels, &pitch) != 0) return;
    draw_scaled(image, palette, scale, pixels, pitch, width, height);
    SDL_UnlockTexture(image_);
    const auto [columns, rows] = size();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target{(columns - width) / 2, (rows - height) / 2, width, height};
    SDL_RenderCopy(renderer_, image_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

void Window::present(const machine::Frame& frame, const IndexedImage* panel,
                     const Palette* palette) {
    int width, height;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
    const InspectedLayout inspected = layout_inspected(width, height);
    const PictureLayout layout = panel ? inspected.picture : layout_picture(width, height);
    if (!picture_ || layout.width != layout_.width || layout.height != layout_.height) {
        if (picture_) SDL_DestroyTexture(picture_);
        // No alpha, so that the copy is a copy and not a blend.
        picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     layout.width, layout.height);
        if (!picture_) return;
        scaler_ = std::make_unique<PictureScaler>(layout);
    }
    layout_ = layout;
    void* pixels;
    int pitch;
    if (SDL_LockTexture(picture_, nullptr, &pixels, &pitch) != 0) return;
    scaler_->scale(frame, pixels, pitch);
    SDL_UnlockTexture(picture_);

    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_Rect panel_target{};
    if (panel) {
        const int scale = inspected.panel_scale;
        if (!panel_ || scale != panel_scale_) {
            if (panel_) SDL_DestroyTexture(panel_);
            panel_ =
                SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  panel->width * scale, panel->height * scale);
            panel_scale_ = scale;
            if (!panel_) return;
        }
        if (SDL_LockTexture(panel_, nullptr, &pixels, &pitch) != 0) return;
        draw_scaled(*panel, *palette, scale, pixels, pitch, panel->width * scale,
                    panel->height * scale);
        SDL_UnlockTexture(panel_);
        panel_target = {inspected.panel_x, inspected.panel_y, panel->width * scale,
                        panel->height * scale};
        // Around the two, the ground is black.
        SDL_RenderClear(renderer_);
    } else {
        // Only the bars are filled: the picture covers the rest.
        const SDL_Rect bars[] = {
            {0, 0, layout.x, height},
            {layout.x + layout.width, 0, width - layout.x - layout.width, height},
            {0, 0, width, layout.y},
            {0, layout.y + layout.height, width, height - layout.y - layout.height},
        };
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
    }
    const SDL_Rect target{layout.x, layout.y, layout.width, layout.height};
    SDL_RenderCopy(renderer_, picture_, nullptr, &target);
    if (panel) SDL_RenderCopy(renderer_, panel_, nullptr, &panel_target);
    SDL_RenderPresent(renderer_);
}

}  // namespace host
