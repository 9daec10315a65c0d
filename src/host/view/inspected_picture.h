// The picture with the inspector's panel beside it, as the recorder writes them: the
// picture as a screenshot is (each pixel 5 x 6, square, 1,600 x 1,200) and the panel at
// twice its own size, 1,600 x 1,200, to its right, in one image with the panel's palette.
#pragma once

#include "host/view/canvas.h"
#include "host/view/panel.h"
#include "machine/vga.h"

namespace host {

inline constexpr int kPictureScaleX = 5, kPictureScaleY = 6;
inline constexpr int kInspectedPanelScale = 2;
inline constexpr int kInspectedWidth =
    machine::Frame::kWidth * kPictureScaleX + kPanelWidth * kInspectedPanelScale;
inline constexpr int kInspectedHeight = machine::Frame::kHeight * kPictureScaleY;
static_assert(kPanelHeight * kInspectedPanelScale == kInspectedHeight);

// `out` must be kInspectedWidth x kInspectedHeight.
void compose_inspected(const machine::Frame& frame, const IndexedImage& panel, IndexedImage& out);

}  // namespace host
