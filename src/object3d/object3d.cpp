/*
 * Holds the projected corner points and clears them to zero on reset.
 */
#include "object3d/object3d.h"

namespace object3d {

std::array<ScreenPoint, 36> projected_points{};

void transform_object() {}
void project_points() {}
void step_angles() {}
void reset_state() { projected_points = {}; }

}  // namespace object3d
