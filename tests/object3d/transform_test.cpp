// The cube's rotation, transform and projection, page by page of the motion.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "object3d/object3d.h"

namespace {

using object3d::ScreenPoint;
using object3d::Vec3;

// What one corner must come to: index picks the same entry in rotated_vertices and
// projected_points. The second member of rotated is the depth; the first and third project to the
// screen point.
struct Corner {
    std::size_t index;
    Vec3 rotated;
    ScreenPoint projected;
};

// One page of the motion, counted in step_angles calls from the reset state. With corners left
// empty, as for page 2, the matrix alone is checked. GoogleTest finds PrintTo and names the page
// in failure messages.
struct Page {
    int number;
    std::array<std::int16_t, 9> matrix;
    std::vector<Corner> corners;
    friend void PrintTo(const Page& p, std::ostream* os) { *os << "page " << p.number; }
};

// Draws nothing: moves the motion to page n from a fresh load and transforms it there.
void go_to_page(int n) {
    // The angles are globals that outlast a test, so each visit starts from a reset. Projection
    // comes last because it reads the rotated vertices that transform_object leaves.
    object3d::reset_state();
    for (int i = 0; i < n; ++i) object3d::step_angles();
    object3d::transform_object();
    object3d::project_points();
}

class PagesOfTheMotion : public ::testing::TestWithParam<Page> {};

TEST_P(PagesOfTheMotion, GiveTheMatrixAndCorners) {
    const Page& page = GetParam();
    go_to_page(page.number);
    EXPECT_EQ(object3d::rot_matrix, page.matrix);
    for (const Corner& c : page.corners) {
        EXPECT_EQ(object3d::rotated_vertices[c.index], c.rotated) << "corner " << c.index;
        EXPECT_EQ(object3d::projected_points[c.index], c.projected) << "corner " << c.index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Object3d, PagesOfTheMotion,
    ::testing::Values(
        // At rest the diagonal is 254, not 256, and negative coordinates project a unit
        // nearer the centre: corner 0 lands on -52 where 256 x c / D would give -53.
        Page{0,
             {254, 0, 0, 0, 254, 0, 0, 0, 254},
             {{0, {-46, -36, -46}, {-52, -52}},
              {1, {45, -36, -46}, {52, -52}},
              {2, {-46, 55, -46}, {-37, -37}},
              {5, {45, 55, -46}, {37, -37}}}},
        Page{1,
             {253, 0, -17, 0, 253, 3, 15, -4, 252},
             {{0, {-49, -34, -46}, {-55, -51}},
              {1, {42, -41, -46}, {50, -53}},
              {2, {-43, 57, -47}, {-34, -37}}}},
        Page{2, {251, 0, -35, 1, 253, 7, 33, -8, 250}, {}},
        Page{90, {254, 0, 0, 0, 0, 254, 0, -255, 0}, {{0, {-46, -46, 35}, {-54, 42}}}},
        Page{180, {254, 0, 0, 0, -255, 0, 0, 0, -255}, {{0, {-46, 35, 45}, {-39, 39}}}}),
    [](const auto& page) { return "page" + std::to_string(page.param.number); });

TEST(StepAngles, TurnsAOnceAndBFourTimesAsFastAndRepeatsAfter360Pages) {
    object3d::reset_state();
    std::set<std::int16_t> values_of_a;
    for (int n = 0; n < 360; ++n) {
        ASSERT_EQ(object3d::angle_a, n) << n;
        ASSERT_EQ(object3d::angle_b, 4 * n % 360) << n;
        ASSERT_EQ(object3d::angle_c, 0) << n;
        object3d::step_angles();
    }
    // At n = 359 the angles are 359 and 4 x 359 mod 360 = 356; the last step brings both to 0
    // together, so the motion repeats from here.
    EXPECT_EQ(object3d::angle_a, 0);
    EXPECT_EQ(object3d::angle_b, 0);
}

TEST(Transform, StaysInsideItsRangesOverTheWholeMotion) {
    object3d::reset_state();
    std::int16_t lo_x = 0, hi_x = 0, lo_y = 0, hi_y = 0;
    for (int n = 0; n < 360; ++n) {
        // Transforming before stepping takes in page 0 and ends with page 359, the full cycle. The
        // bounds are exact, so a change of rounding that moves an extreme by one unit fails here.
        object3d::transform_object();
        object3d::project_points();
        for (const auto& p : object3d::projected_points) {
            lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
            lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
        }
        object3d::step_angles();
    }
    EXPECT_EQ(lo_x, -91);
    EXPECT_EQ(hi_x, 89);
    EXPECT_EQ(lo_y, -88);
    EXPECT_EQ(hi_y, 86);
}

TEST(Projection, SkipsTheDivisionForZeroAndFillsLowBitsOfNegatives) {
    object3d::reset_state();
    // At depth 0 the divisor is 256: -1 becomes the dividend -1 and truncates to 0.
    const std::pair<Vec3, ScreenPoint> cases[] = {
        {{0, 0, 0}, {0, 0}},           {{-1, 0, 1}, {0, 1}},          {{1, 0, -1}, {1, 0}},
        {{-46, -36, -46}, {-52, -52}}, {{-256, 0, 255}, {-255, 255}},
    };
    // The vertices are put in directly, past transform_object. For {-46, -36, -46} the divisor is
    // 256 - 36 = 220 and the dividend -46 x 256 + 255 = -11521, which truncates to -52.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        object3d::rotated_vertices[i] = cases[i].first;
    object3d::project_points();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(object3d::projected_points[i], cases[i].second) << i;
}

TEST(ResetState, RestoresTheLoadTimeValues) {
    // Page 7 leaves the angles at 7 and 28, so the reset has something to undo. The offset of 10
    // shifts the depth: at rest, corners at -46 and 45 come out at -36 and 55.
    go_to_page(7);
    object3d::vertex_y_offset = 3;
    object3d::reset_state();
    EXPECT_EQ(object3d::angle_a, 0);
    EXPECT_EQ(object3d::angle_b, 0);
    EXPECT_EQ(object3d::vertex_y_offset, 10);
}

}  // namespace
