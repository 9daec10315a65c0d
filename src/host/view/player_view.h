// What retrace play shows: the log's tag and how far it has played, above the chip's
// channels at the picture's full size (chip_view.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/view/canvas.h"
#include "host/view/chip_view.h"

namespace host {

struct PlayerInfo {
    // The log's GD3 tag; what it leaves empty is left out.
    std::string title, game, system, author, date;
    std::string file;                  // the log's file name
    std::size_t index = 0, count = 1;  // in the playlist, from 0
    double position = 0.0;             // seconds
    std::optional<double> length;      // none while the loop plays for ever
    bool paused = false;
};

// The palette is panel_palette()'s; the image may be any size that holds a few lines.
void draw_player(const PlayerInfo& info, const ChipState& chip, IndexedImage& image);

// The image drawn for a picture of `width` x `height` pixels, and the whole number it is
// scaled by to fill it: one image pixel to a pixel, or two on a large screen, for the
// font's sake; never smaller than a few lines hold.
struct PlayerImageSize {
    int width, height, scale;
};
PlayerImageSize player_image_size(int width, int height);

}  // namespace host
