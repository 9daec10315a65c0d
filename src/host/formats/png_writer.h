// A frame as an 8-bit palette PNG: each pixel's index is its attribute value (0-15) and the
// 16 palette entries are the colours those values showed. Nothing in the file depends on
// when or where it was made, so the same frame always gives the same bytes.
#pragma once

#include <vector>

#include "host/view/canvas.h"
#include "machine/vga.h"

namespace host {

struct PngShape {
    int scale_x = 1;  // each frame pixel becomes scale_x x scale_y image pixels
    int scale_y = 1;
    // A pHYs chunk of 6:5, the shape of a 320 x 200 picture on a 4:3 monitor; without
    // it, viewers take the pixels as square.
    bool vga_aspect = false;
};

// A screenshot is 5 x 6 times the frame: square pixels at 1,600 x 1,200.
inline constexpr PngShape kScreenshotShape{.scale_x = 5, .scale_y = 6};

std::vector<unsigned char> encode_png(const machine::Frame& frame, PngShape shape);
// An image of palette indices as it stands, with the first `colours` entries (at most
// 256) of its palette, which its pixels must not go past.
std::vector<unsigned char> encode_png(const IndexedImage& image, const Palette& palette,
                                      int colours);

// The frame with the inspector's panel beside it (host/view/inspected_picture.h), in the
// panel's palette.
struct InspectedFrame {
    machine::Frame frame;
    IndexedImage panel;
    Palette palette;
};
std::vector<unsigned char> encode_png(const InspectedFrame& inspected);

}  // namespace host
