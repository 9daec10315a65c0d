// The turning cube: the angles, the rotation matrix, the transform of the 36 triangle
// corners and their perspective projection onto offsets from the screen centre.
#pragma once

#include <array>
#include <cstdint>

#include "data/cube.h"

namespace object3d {

// The cube's corners and their type are the program's constant data.
using data::cube_vertices;
using data::kCornerCount;
using data::Vec3;

// An offset from the screen centre.
struct ScreenPoint {
    std::int16_t x, y;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Degrees. a turns by 1 and b by 4 a drawn page; c never moves.
extern std::int16_t angle_a;
extern std::int16_t angle_b;
extern std::int16_t angle_c;
// m0 to m8, rebuilt from the angles by every transform.
extern std::array<std::int16_t, 9> rot_matrix;
// Added to every corner's y before rotation, so the cube turns about a point 10 units off
// its centre.
extern std::int16_t vertex_y_offset;
extern std::array<Vec3, kCornerCount> rotated_vertices;
// The hand-over to the drawing pass: corner 3k + j belongs to triangle k.
extern std::array<ScreenPoint, kCornerCount> projected_points;

// Builds rot_matrix from the angles and rotates every corner into rotated_vertices.
void transform_object();
// Divides the rotated corners by their depth into projected_points.
void project_points();
// Moves the angles on to the next drawn page.
void step_angles();

}  // namespace object3d
