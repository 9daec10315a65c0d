// The panel's pixels: an image of palette indices, drawn by plain rectangles, lines and
// the embedded font, so that the window, the page and the recorder show the very same
// pixels, each through the same palette and scaled only by whole numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/view/colour.h"

namespace host {

struct Rect {
    int x, y, width, height;
};

struct IndexedImage {
    IndexedImage(int w, int h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}
    int width, height;
    std::vector<std::uint8_t> pixels;  // rows top first, `width` apart
    std::uint8_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

using Palette = std::array<Rgb8, 256>;

// Everything it draws is clipped to the image.
class Canvas {
public:
    explicit Canvas(IndexedImage& image) : image_(image) {}

    void fill(Rect r, std::uint8_t ink);
    void plot(int x, int y, std::uint8_t ink);
    // From y0 to y1, both included, in either order.
    void vertical(int x, int y0, int y1, std::uint8_t ink);
    // The glyphs' top row at y; returns the x just after the text.
    int text(int x, int y, std::string_view s, std::uint8_t ink);

private:
    IndexedImage& image_;
};

// The image `scale` times in each direction, as 0xAARRGGBB pixels, into `out` with rows
// `pitch` bytes apart; only the part that fits in `columns` x `rows` is written.
void draw_scaled(const IndexedImage& image, const Palette& palette, int scale, void* out,
                 std::ptrdiff_t pitch, int columns, int rows);

}  // namespace host
