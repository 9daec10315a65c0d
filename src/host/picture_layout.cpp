#include "host/picture_layout.h"

#include <algorithm>

#include "machine/vga.h"

namespace host {

PictureLayout layout_picture(int window_width, int window_height) {
    PictureLayout l{};
    const int w = std::max(window_width, 1);
    const int h = std::max(window_height, 1);
    if (w * 3 >= h * 4) {  // wider than 4:3: bars left and right
        l.height = h;
        l.width = std::max((h * 4 + 1) / 3, 1);
    } else {
        l.width = w;
        l.height = std::max((w * 3 + 2) / 4, 1);
    }
    l.width = std::min(l.width, w);
    l.height = std::min(l.height, h);
    l.x = (w - l.width) / 2;
    l.y = (h - l.height) / 2;
    auto whole_scale = [](int size, int source) {
        return std::max((size + source - 1) / source, 1);
    };
    l.scale_x = whole_scale(l.width, machine::Frame::kWidth);
    l.scale_y = whole_scale(l.height, machine::Frame::kHeight);
    return l;
}

}  // namespace host
