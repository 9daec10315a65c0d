#include "object3d/transform.h"

#include "object3d/object3d.h"
#include "object3d/trig.h"

namespace object3d {

std::int16_t angle_a = 0;
std::int16_t angle_b = 0;
std::int16_t angle_c = 0;
std::array<std::int16_t, 9> rot_matrix{};
std::int16_t vertex_y_offset = 10;
std::array<Vec3, kCornerCount> rotated_vertices{};
std::array<ScreenPoint, kCornerCount> projected_points{};

namespace {

constexpr std::int16_t kFullTurn = 360;
// The eye sits 256 units in front of depth 0, where a point keeps its size.
constexpr std::int16_t kEyeDistance = 256;

std::int16_t add(std::int16_t a, std::int16_t b) { return static_cast<std::int16_t>(a + b); }
std::int16_t neg(std::int16_t a) { return static_cast<std::int16_t>(-a); }

void build_matrix() {
    const std::int16_t sa = sin_deg(angle_a), ca = cos_deg(angle_a);
    const std::int16_t sb = sin_deg(angle_b), cb = cos_deg(angle_b);
    const std::int16_t sc = sin_deg(angle_c), cc = cos_deg(angle_c);
    // A minus inside a product negates the operand, not the product: the floor makes the
    // two differ. The inner product of each nested pair is formed first.
    auto& m = rot_matrix;
    m[0] = fx_mul(cc, cb);
    m[1] = fx_mul(sc, cb);
    m[2] = neg(sb);
    m[3] = add(fx_mul(neg(sc), ca), fx_mul(fx_mul(cc, sb), sa));
    m[4] = add(fx_mul(cc, ca), fx_mul(fx_mul(sc, sb), sa));
    m[5] = fx_mul(cb, sa);
    m[6] = add(fx_mul(sc, sa), fx_mul(fx_mul(cc, sb), ca));
    m[7] = add(fx_mul(neg(cc), sa), fx_mul(fx_mul(sc, sb), ca));
    m[8] = fx_mul(cb, ca);
}

// The quotient of a coordinate by the divisor. A negative coordinate is shifted up with
// ones in the freed low bits, which puts it up to a unit nearer the centre.
std::int16_t perspective(std::int16_t c, std::int16_t divisor) {
    if (c == 0) return 0;
    const std::int32_t dividend = c >= 0 ? std::int32_t{c} * 256 : std::int32_t{c} * 256 + 255;
    return static_cast<std::int16_t>(dividend / divisor);
}

}  // namespace

void transform_object() {
    build_matrix();
    const auto& m = rot_matrix;
    // The matrix is applied with its second and third axes exchanged on the way in and on
    // the way out, as the original does.
    for (std::size_t i = 0; i < kCornerCount; ++i) {
        const Vec3& v = cube_vertices[i];
        const std::int16_t x = v.x, y = add(v.y, vertex_y_offset), z = v.z;
        rotated_vertices[i] = {
            add(add(fx_mul(m[0], x), fx_mul(m[6], y)), fx_mul(m[3], z)),
            add(add(fx_mul(m[2], x), fx_mul(m[8], y)), fx_mul(m[5], z)),
            add(add(fx_mul(m[1], x), fx_mul(m[7], y)), fx_mul(m[4], z)),
        };
    }
}

void project_points() {
    for (std::size_t i = 0; i < kCornerCount; ++i) {
        const Vec3& r = rotated_vertices[i];
        const std::int16_t divisor = add(r.y, kEyeDistance);
        projected_points[i] = {perspective(r.x, divisor), perspective(r.z, divisor)};
    }
}

void step_angles() {
    angle_a = add(angle_a, 1);
    if (angle_a == kFullTurn) angle_a = 0;
    angle_b = add(angle_b, 4);
    if (angle_b == kFullTurn) angle_b = 0;
}

void reset_state() {
    angle_a = 0;
    angle_b = 0;
    angle_c = 0;
    rot_matrix = {};
    vertex_y_offset = 10;
    rotated_vertices = {};
    projected_points = {};
}

}  // namespace object3d
