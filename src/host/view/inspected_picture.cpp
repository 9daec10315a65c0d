#include "host/view/inspected_picture.h"

#include <algorithm>
#include <cstring>

namespace host {

void compose_inspected(const machine::Frame& frame, const IndexedImage& panel, IndexedImage& out) {
    using machine::Frame;
    const auto width = static_cast<std::size_t>(kInspectedWidth);
    for (int y = 0; y < kInspectedHeight; ++y) {
        std::uint8_t* line = &out.pixels[static_cast<std::size_t>(y) * width];
        // Each half is made on the rows where a new source row begins, and copied below.
        if (y % kPictureScaleY != 0 && y % kInspectedPanelScale != 0) {
            std::memcpy(line, line - width, width);
            continue;
        }
        if (y % kPictureScaleY == 0) {
            const std::uint8_t* source =
                &frame.pixels[static_cast<std::size_t>(y / kPictureScaleY) * Frame::kWidth];
            std::uint8_t* p = line;
            for (int x = 0; x < Frame::kWidth; ++x)
                p = std::fill_n(p, kPictureScaleX, source[x] & 15);
        } else {
            std::memcpy(line, line - width,
                        static_cast<std::size_t>(Frame::kWidth * kPictureScaleX));
        }
        std::uint8_t* right = line + Frame::kWidth * kPictureScaleX;
        if (y % kInspectedPanelScale == 0) {
            const std::uint8_t* source =
                &panel.pixels[static_cast<std::size_t>(y / kInspectedPanelScale * panel.width)];
            for (int x = 0; x < panel.width; ++x)
                right = std::fill_n(right, kInspectedPanelScale, source[x]);
        } else {
            std::memcpy(right, right - width,
                        static_cast<std::size_t>(panel.width * kInspectedPanelScale));
        }
    }
}

}  // namespace host
