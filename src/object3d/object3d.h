// The 3D object: degree trigonometry, and the cube's rotation and projection.
#pragma once

#include "object3d/transform.h"
#include "object3d/trig.h"

namespace object3d {

// Back to the values the program is loaded with.
void reset_state();

}  // namespace object3d
