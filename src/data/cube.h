// The cube the program turns: its 36 triangle corners, as constant data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace data {

// After rotation x is horizontal (right), y is depth (larger is farther) and z is
// vertical (larger is lower).
struct Vec3 {
    std::int16_t x, y, z;
    friend bool operator==(const Vec3&, const Vec3&) = default;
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

}  // namespace data
