// Where the 320 x 200 picture goes in a window of any size: the largest rectangle of the
// 4:3 shape of a VGA monitor (a pixel 1.2 times taller than wide), centred, black around.
// To stay sharp without uneven pixels, the picture is first scaled by whole numbers with
// nearest sampling to at least that rectangle's size, and only then, filtered, down to it.
#pragma once

namespace host {

struct PictureLayout {
    int x, y, width, height;  // the 4:3 rectangle in the window, in output pixels
    int scale_x, scale_y;     // the whole-number scale of the intermediate picture
};

PictureLayout layout_picture(int window_width, int window_height);

}  // namespace host
