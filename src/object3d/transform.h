// The turning cube: the angles, the rotation matrix, the transform of the 36 triangle
// corners and their perspective projection onto offsets from the screen centre.
#pragma once

#include <array>
#include <cstdint>

namespace object3d {

// After rotation x is horizontal (right), y is depth (larger is farther) and z is
// vertical (larger is lower).
struct Vec3 {
    std::int16_t x, y, z;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};
struct ScreenPoint {
    std::int16_t x, y;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

inline constexpr std::size_t kCornerCount = 36;

// A cube of edge 92 about the origin as 12 triangles, two a face, each with its own three
// corners: 0-3 the faces across z, 4-7 across y, 8-11 across x. The drawing pass puts each
// group of four into its own bit plane, so the order is part of the picture.
inline constexpr std::array<Vec3, kCornerCount> cube_vertices{{
    {-46, -46, -46}, {46, -46, -46}, {-46, 46, -46},   // 0: z = -46
    {46, -46, -46},  {-46, 46, -46}, {46, 46, -46},    // 1
    {-46, -46, 46},  {46, -46, 46},  {-46, 46, 46},    // 2: z = 46
    {46, -46, 46},   {-46, 46, 46},  {46, 46, 46},     // 3
    {-46, -46, 46},  {46, -46, 46},  {-46, -46, -46},  // 4: y = -46
    {46, -46, -46},  {46, -46, 46},  {-46, -46, -46},  // 5
    {-46, 46, 46},   {46, 46, 46},   {-46, 46, -46},   // 6: y = 46
    {46, 46, -46},   {46, 46, 46},   {-46, 46, -46},   // 7
    {-46, 46, 46},   {-46, 46, -46}, {-46, -46, -46},  // 8: x = -46
    {-46, -46, -46}, {-46, -46, 46}, {-46, 46, 46},    // 9
    {46, 46, 46},    {46, 46, -46},  {46, -46, -46},   // 10: x = 46
    {46, -46, -46},  {46, -46, 46},  {46, 46, 46},     // 11
}};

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
