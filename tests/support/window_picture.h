// The window's picture as it has always been drawn: the frame scaled up by whole numbers
// with nearest sampling, then down to its 4:3 rectangle by a bilinear filter that samples
// at each output pixel's centre (a display adapter's linear texture filter), black around.
// Written plainly, in floating point, to hold the window's scaler and the window to.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/view/picture_layout.h"
#include "machine/vga.h"

namespace reference {

struct Rgb {
    std::uint8_t r, g, b;
};

using FramePicture = std::array<Rgb, machine::Frame::kWidth * machine::Frame::kHeight>;

// `width` x `height` pixels, row by row.
inline std::vector<Rgb> window_picture(const FramePicture& frame, int width, int height) {
    using machine::Frame;
    const host::PictureLayout l = host::layout_picture(width, height);
    std::vector<Rgb> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                         Rgb{0, 0, 0});
    // Along one axis: the two scaled pixels around output pixel i's sample, as frame
    // pixels, and the weight of the second.
    struct Sample {
        int first, second;
        double weight;
    };
    auto sample = [](int i, int size, int source, int scale) {
        const int texels = source * scale;
        const double at = (i + 0.5) * texels / size - 0.5;
        const int t = static_cast<int>(std::floor(at));
        const int t0 = std::clamp(t, 0, texels - 1), t1 = std::clamp(t + 1, 0, texels - 1);
        return Sample{t0 / scale, t1 / scale, at - t};
    };
    for (int j = 0; j < l.height; ++j) {
        const Sample v = sample(j, l.height, Frame::kHeight, l.scale_y);
        for (int i = 0; i < l.width; ++i) {
            const Sample u = sample(i, l.width, Frame::kWidth, l.scale_x);
            auto at = [&](int x, int y) {
                return frame[static_cast<std::size_t>(y * Frame::kWidth + x)];
            };
            const Rgb a = at(u.first, v.first), b = at(u.second, v.first);
            const Rgb c = at(u.first, v.second), d = at(u.second, v.second);
            auto mix = [&](std::uint8_t Rgb::*channel) {
                const double top = (1 - u.weight) * a.*channel + u.weight * b.*channel;
                const double bottom = (1 - u.weight) * c.*channel + u.weight * d.*channel;
                return static_cast<std::uint8_t>(
                    std::lround((1 - v.weight) * top + v.weight * bottom));
            };
            out[static_cast<std::size_t>((l.y + j) * width + l.x + i)] = {
                mix(&Rgb::r), mix(&Rgb::g), mix(&Rgb::b)};
        }
    }
    return out;
}

}  // namespace reference
