// The object drawing pass: clear the object's window in planes 0 to 2 of the page being
// drawn, then fill the 12 triangles, each pair of opposite faces into its own plane.
#pragma once

#include <cstdint>

namespace display {

// Reads draw_page and the projected corners; leaves Map Mask at 4 and Read Map Select at 2.
void draw_object();
// Zeroes, in planes 0 to 2, 28 bytes of each of the page's 200 rows from `origin` + 7,
// and the fixed 160 bytes from offset 7960 whichever page is drawn.
void clear_object_window(std::uint16_t origin);

}  // namespace display
