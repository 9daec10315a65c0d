#include "display/screen.h"

#include "display/display.h"
#include "display/triangle.h"
#include "platform/hardware.h"
#include "platform/platform.h"

namespace display {

std::uint16_t draw_page = 0;
std::array<std::uint16_t, 800> row_table{};

namespace {

namespace vga = platform::vga;

struct DacEntry {
    std::uint8_t red, green, blue;
};

// The program's 48 DAC entries: a pale background at 0, the object's shades fading from
// full magenta at 1 by two steps an entry, and the text colour from 16 on, which is what
// mode 0Dh shows for every pixel with plane 3 set.
constexpr std::array<DacEntry, 48> kPalette = [] {
    std::array<DacEntry, 48> p{};
    p[0] = {63, 45, 63};
    for (unsigned i = 1; i < 16; ++i) {
        const auto shade = static_cast<std::uint8_t>(63 - 2 * (i - 1));
        p[i] = {shade, 0, shade};
    }
    for (unsigned i = 16; i < 48; ++i) p[i] = {40, 0, 30};
    return p;
}();

bool in_vertical_retrace() {
    return (platform::in8(vga::kInputStatus1) & vga::kVerticalRetrace) != 0;
}

}  // namespace

void init_screen() {
    platform::bios_set_video_mode(platform::bios::kMode320x200x16);
    set_palette();
}

void set_palette() {
    platform::out8(vga::kDacWriteIndex, 0);
    for (const DacEntry& e : kPalette) {
        platform::out8(vga::kDacData, e.red);
        platform::out8(vga::kDacData, e.green);
        platform::out8(vga::kDacData, e.blue);
    }
}

void build_row_table() {
    row_table[0] = 0;
    for (std::size_t i = 1; i < row_table.size(); ++i)
        row_table[i] = static_cast<std::uint16_t>(row_table[i - 1] + kBytesPerRow);
}

void show_page(std::uint16_t base) {
    // One row further on, so that display line 0 shows the page's row 1.
    const auto start = static_cast<std::uint16_t>(base + kBytesPerRow);
    platform::out16(vga::kCrtcIndex, vga::index_and_value(vga::kStartAddressHigh,
                                                          static_cast<std::uint8_t>(start >> 8)));
    platform::out16(vga::kCrtcIndex,
                    vga::index_and_value(vga::kStartAddressLow, static_cast<std::uint8_t>(start)));
    // Let a retrace already under way pass first, so the wait ends at the start of one.
    while (in_vertical_retrace()) {
    }
    while (!in_vertical_retrace()) {
    }
}

void reset_screen_state() {
    draw_page = 0;
    row_table = {};
    long_edge = {};
    short_edge = {};
}

}  // namespace display
