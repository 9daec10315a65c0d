#include "display/draw_object.h"

namespace display {

void draw_object() {}

}  // namespace display
