// The window that shows the virtual PC's picture: titled "retrace", 960 x 720 to begin
// with, resizable, the picture letterboxed at 4:3 and scaled on the CPU (see
// picture_layout.h), so that the renderer draws each frame in one plain copy.
#pragma once

#include <SDL_rect.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/view/canvas.h"
#include "host/view/picture_layout.h"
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

// SDL's video, started on the display server the environment names; false, and `why`
// says why, when there is none.
bool start_video(std::string& why);

class Window {
public:
    Window();  // SDL's video must be initialised; throws NoDisplay
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // With a panel, the panel beside the picture (layout_inspected).
    void present(const machine::Frame& frame, const IndexedImage* panel = nullptr,
                 const Palette* palette = nullptr);
    // An image of the window's own shape, `scale` times its size, in the middle of the
    // window on black.
    void show(const IndexedImage& image, const Palette& palette, int scale);
    // The window's size in its renderer's pixels.
    std::pair<int, int> size() const;
    void toggle_full_screen();
    // A window of its own size (not full screen, not maximised) grows wider by `pixels`,
    // as far as the display lets it, or narrower again by what it grew.
    void widen(int pixels);
    void narrow();
    void set_title(const std::string& title);

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* picture_ = nullptr;  // the picture at its rectangle's size
    SDL_Texture* panel_ = nullptr;    // the panel at its scale
    int panel_scale_ = 0;
    SDL_Texture* image_ = nullptr;  // an image show()n, at its scale
    int image_width_ = 0, image_height_ = 0;
    int widened_by_ = 0;
    PictureLayout layout_{};
    std::unique_ptr<PictureScaler> scaler_;
    bool covering_ = false;  // the screen, as full screen without a window manager
    SDL_Rect windowed_{};    // where the window was before it covered the screen
};

}  // namespace host
