// The window that shows the virtual PC's picture: titled "retrace", 960 x 720 to begin
// with, resizable, the picture letterboxed at 4:3 (see picture_layout.h).
#pragma once

#include <stdexcept>

#include "machine/vga.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace host {

// No window can be made (no display, no usable renderer).
class NoDisplay : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Window {
public:
    Window();  // SDL's video must be initialised; throws NoDisplay
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void present(const machine::Frame& frame);

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;  // 320 x 200, the frame as shown
    SDL_Texture* scaled_ = nullptr;   // the picture scaled by whole numbers
    int scaled_x_ = 0;
    int scaled_y_ = 0;
};

}  // namespace host
