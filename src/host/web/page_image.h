// The panel's and the player's images as the page takes them: as RGBA bytes for a canvas,
// and, for a screenshot, as palette indices described to page.js.
#pragma once

#include <cstdint>
#include <utility>

#include "host/view/canvas.h"

namespace host {

// draw_scaled's words are 0xAARRGGBB, which a little-endian memory holds as the bytes B, G,
// R, A; a canvas wants R, G, B, A, which are the words of the palette with red and blue
// exchanged.
inline Palette canvas_order(Palette palette) {
    for (Rgb8& c : palette) std::swap(c.r, c.b);
    return palette;
}

// An image of palette indices described by five numbers, for the page to read out of the
// module's memory: where its pixels are, its width and height, where the palette's 8-bit
// RGB colours are and how many its pixels use. Both must stay put until it has read them.
inline const std::uintptr_t* describe_image(const IndexedImage& image, const Palette& palette,
                                            int colours) {
    static std::uintptr_t described[5];
    described[0] = reinterpret_cast<std::uintptr_t>(image.pixels.data());
    described[1] = static_cast<std::uintptr_t>(image.width);
    described[2] = static_cast<std::uintptr_t>(image.height);
    described[3] = reinterpret_cast<std::uintptr_t>(palette.data());
    described[4] = static_cast<std::uintptr_t>(colours);
    return described;
}

}  // namespace host
