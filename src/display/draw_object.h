// The object drawing pass: clear the object's window, fill the 12 triangles.
#pragma once

namespace display {

void draw_object();

}  // namespace display
