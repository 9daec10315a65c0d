// The turning cube: rotation, transform and perspective projection.
#pragma once

#include <array>
#include <cstdint>

namespace object3d {

struct Vec3 {
    std::int16_t x, y, z;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};
struct ScreenPoint {
    std::int16_t x, y;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// The hand-over to the drawing pass: corner 3k + j belongs to triangle k.
extern std::array<ScreenPoint, 36> projected_points;

void transform_object();
void project_points();
void step_angles();

// Back to the values the program is loaded with.
void reset_state();

}  // namespace object3d
