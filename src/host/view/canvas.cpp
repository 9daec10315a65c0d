#include "host/view/canvas.h"

#include <algorithm>
#include <cstring>

#include "host/view/font.h"

namespace host {

void Canvas::fill(Rect r, std::uint8_t ink) {
    const int x0 = std::max(r.x, 0), x1 = std::min(r.x + r.width, image_.width);
    const int y0 = std::max(r.y, 0), y1 = std::min(r.y + r.height, image_.height);
    if (x0 >= x1) return;
    for (int y = y0; y < y1; ++y)
        std::fill_n(&image_.pixels[static_cast<std::size_t>(y * image_.width + x0)], x1 - x0, ink);
}

void Canvas::plot(int x, int y, std::uint8_t ink) {
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
    image_.pixels[static_cast<std::size_t>(y * image_.width + x)] = ink;
}

void Canvas::vertical(int x, int y0, int y1, std::uint8_t ink) {
    if (y0 > y1) std::swap(y0, y1);
    fill({x, y0, 1, y1 - y0 + 1}, ink);
}

int Canvas::text(int x, int y, std::string_view s, std::uint8_t ink) {
    for (const char c : s) {
        const font::Glyph& g = font::glyph(c);
        for (int row = 0; row < font::kGlyphHeight; ++row) {
            const unsigned bits = g[static_cast<std::size_t>(row)];
            for (int column = 0; column < font::kGlyphWidth; ++column)
                if (bits & (0x80u >> column)) plot(x + column, y + row, ink);
        }
        x += font::kGlyphWidth;
    }
    return x;
}

void draw_scaled(const IndexedImage& image, const Palette& palette, int scale, void* out,
                 std::ptrdiff_t pitch, int columns, int rows) {
    std::array<std::uint32_t, 256> argb{};
    for (std::size_t i = 0; i < argb.size(); ++i)
        argb[i] = 0xFF000000u | std::uint32_t{palette[i].r} << 16 |
                  std::uint32_t{palette[i].g} << 8 | palette[i].b;
    const int width = std::min(image.width * scale, columns);
    const int height = std::min(image.height * scale, rows);
    auto* line = static_cast<unsigned char*>(out);
    for (int y = 0; y < height; ++y, line += pitch) {
        auto* target = reinterpret_cast<std::uint32_t*>(line);
        if (y % scale != 0) {  // a copy of the row above
            std::memcpy(target, line - pitch, static_cast<std::size_t>(width) * 4);
            continue;
        }
        const std::uint8_t* source =
            &image.pixels[static_cast<std::size_t>(y / scale * image.width)];
        for (int x = 0; x < width; ++x) target[x] = argb[source[x / scale]];
    }
}

}  // namespace host
