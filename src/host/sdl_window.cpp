#include "host/sdl_window.h"

#include <SDL.h>

#include <cstdint>
#include <string>

#include "host/colour.h"
#include "host/picture_layout.h"

namespace host {

namespace {

constexpr int kInitialWidth = 960;  // 3 x 320, and 720 = 3.6 x 200 at 4:3
constexpr int kInitialHeight = 720;

[[noreturn]] void fail(const char* what) {
    throw NoDisplay(std::string(what) + ": " + SDL_GetError());
}

}  // namespace

Window::Window() {
    window_ =
        SDL_CreateWindow("retrace", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kInitialWidth,
                         kInitialHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) fail("cannot open a window");
    SDL_SetWindowMinimumSize(window_, machine::Frame::kWidth / 2, machine::Frame::kHeight * 3 / 5);
    // The frame loop is paced by the sound, never by the display's refresh.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) fail("cannot draw into the window");
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 machine::Frame::kWidth, machine::Frame::kHeight);
    if (!picture_) fail("cannot make a texture");
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
}

Window::~Window() {
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (picture_) SDL_DestroyTexture(picture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

void Window::present(const machine::Frame& frame) {
    using machine::Frame;
    std::uint32_t colours[16];
    for (unsigned i = 0; i < 16; ++i) {
        const Rgb8 c = widen_dac(frame.colours[i]);
        colours[i] = 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
    }
    void* pixels;
    int pitch;
    if (SDL_LockTexture(picture_, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < Frame::kHeight; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(pixels) + y * pitch);
        const std::uint8_t* source = &frame.pixels[static_cast<std::size_t>(y * Frame::kWidth)];
        for (int x = 0; x < Frame::kWidth; ++x) row[x] = colours[source[x] & 15];
    }
    SDL_UnlockTexture(picture_);

    int width, height;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
    const PictureLayout layout = layout_picture(width, height);
    if (!scaled_ || layout.scale_x != scaled_x_ || layout.scale_y != scaled_y_) {
        if (scaled_) SDL_DestroyTexture(scaled_);
        scaled_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                              Frame::kWidth * layout.scale_x, Frame::kHeight * layout.scale_y);
        if (!scaled_) return;
        SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
        scaled_x_ = layout.scale_x;
        scaled_y_ = layout.scale_y;
    }
    SDL_SetRenderTarget(renderer_, scaled_);
    SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target{layout.x, layout.y, layout.width, layout.height};
    SDL_RenderCopy(renderer_, scaled_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

}  // namespace host
