#include "display/draw_object.h"

#include <array>

#include "display/screen.h"
#include "display/triangle.h"
#include "object3d/transform.h"
#include "platform/hardware.h"
#include "platform/platform.h"

namespace display {

namespace {

namespace vga = platform::vga;

constexpr std::uint8_t kObjectPlanes = 0x07;  // plane 3 is the text's

// The window: 7 double words from byte 7 of each row, columns 56 to 279 as drawn.
constexpr std::uint16_t kWindowRows = 200;
constexpr std::uint16_t kWindowSkip = 7;
constexpr std::uint16_t kWindowStores = 7;
// The strip the original clears on every pass: the last row of page 0 and the first three
// of page 1.
constexpr std::uint16_t kStripStart = 7960;
constexpr std::uint16_t kStripStores = 40;

// The corners come as offsets from the screen centre.
constexpr std::uint16_t kCentreX = 160;
constexpr std::uint16_t kCentreY = 100;

struct PlaneGroup {
    std::uint8_t map_mask;
    std::uint8_t read_map;
    std::size_t first_triangle;
};
// The cube's triangle order puts the faces across z, y and x in groups of four; each
// group gets its own plane, so overlapping faces add up to colours 1 to 7.
constexpr std::array<PlaneGroup, 3> kGroups{{{0x01, 0, 0}, {0x02, 1, 4}, {0x04, 2, 8}}};
constexpr std::size_t kTrianglesPerGroup = 4;

std::uint16_t on_screen(std::int16_t offset, std::uint16_t centre) {
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(offset) + centre);
}

}  // namespace

void clear_object_window(std::uint16_t origin) {
    platform::out16(vga::kSequencerIndex, vga::index_and_value(vga::kMapMask, kObjectPlanes));
    auto row = static_cast<std::uint16_t>(origin + kWindowSkip);
    for (std::uint16_t r = 0; r < kWindowRows; ++r) {
        for (std::uint16_t i = 0; i < kWindowStores; ++i)
            platform::video_write32(static_cast<std::uint16_t>(row + 4 * i), 0);
        row = static_cast<std::uint16_t>(row + kBytesPerRow);
    }
    for (std::uint16_t i = 0; i < kStripStores; ++i)
        platform::video_write32(static_cast<std::uint16_t>(kStripStart + 4 * i), 0);
}

void draw_object() {
    clear_object_window(draw_page);
    const auto& p = object3d::projected_points;
    for (const PlaneGroup& g : kGroups) {
        platform::out16(vga::kSequencerIndex, vga::index_and_value(vga::kMapMask, g.map_mask));
        platform::out16(vga::kGraphicsIndex, vga::index_and_value(vga::kReadMapSelect, g.read_map));
        for (std::size_t t = g.first_triangle; t < g.first_triangle + kTrianglesPerGroup; ++t) {
            const auto& c1 = p[3 * t];
            const auto& c2 = p[3 * t + 1];
            const auto& c3 = p[3 * t + 2];
            fill_triangle(on_screen(c1.x, kCentreX), on_screen(c1.y, kCentreY),
                          on_screen(c2.x, kCentreX), on_screen(c2.y, kCentreY),
                          on_screen(c3.x, kCentreX), on_screen(c3.y, kCentreY));
        }
    }
}

}  // namespace display
