// Where the 320 x 200 picture goes in a window or a browser tab of any size, and how it is
// scaled there: the largest rectangle of the 4:3 shape of a VGA monitor (a pixel 1.2 times
// taller than wide), centred, black around. To stay sharp without uneven pixels, the
// picture is, as if, first scaled by whole numbers with nearest sampling to at least that
// rectangle's size, and then, filtered, down to it: each output pixel shows one frame
// pixel, or where two meet, a blend of them. The window does both here and hands the
// result to the display as it stands; the page has the browser do them to its canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "machine/vga.h"

namespace host {

struct PictureLayout {
    int x, y, width, height;  // the 4:3 rectangle in the window, in output pixels
    int scale_x, scale_y;     // the whole-number scale of the picture before filtering
};

PictureLayout layout_picture(int window_width, int window_height);

// The picture with the inspector's panel (host/view/panel.h) beside it, or below it where
// that leaves the picture larger (a narrow page): the panel at the largest whole scale at
// which it takes at most half the width (or the height), and at least 1, even where it
// does not fit; the picture in what is left, as above.
struct InspectedLayout {
    PictureLayout picture;
    int panel_x, panel_y, panel_scale;
    bool below;
};
InspectedLayout layout_inspected(int window_width, int window_height);

// A frame at the rectangle's size, as 0xAARRGGBB pixels. The filter samples the whole-
// number scaled picture bilinearly at the centre of each output pixel, as a display
// adapter's linear texture filter does; it is separable, so each frame row is filtered
// across once and each output row is a copy of one such row or a blend of two.
class PictureScaler {
public:
    explicit PictureScaler(const PictureLayout& layout);

    int width() const { return static_cast<int>(nearest_column_.size()); }
    int height() const { return static_cast<int>(rows_.size()); }
    // Writes height() rows of width() pixels, `pitch` bytes apart; never reads `out`.
    void scale(const machine::Frame& frame, void* out, std::ptrdiff_t pitch);

private:
    // One output pixel's place along an axis: the frame pixels on either side of its
    // sample and the weight of the second, out of 256 (0 where both are one pixel).
    struct Tap {
        std::uint16_t first, second, weight;
    };
    static std::vector<Tap> taps(int size, int source, int scale);

    std::vector<std::uint16_t> nearest_column_;  // the first frame pixel of each column
    std::vector<std::pair<std::uint16_t, Tap>> blended_columns_;  // the columns that blend
    std::vector<Tap> rows_;
    std::vector<std::uint32_t> filtered_;  // each frame row, filtered across
};

}  // namespace host
