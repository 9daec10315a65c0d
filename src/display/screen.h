// The two screen pages, the palette, the row table and the page flip.
#pragma once

#include <array>
#include <cstdint>

namespace display {

// A page row is 40 bytes of each plane; page 1 lies 200 rows after page 0.
inline constexpr std::uint16_t kBytesPerRow = 40;
inline constexpr std::uint16_t kPage1 = 200 * kBytesPerRow;

// Video offset of the page being drawn, plus 8: 8 for page 0, 8008 for page 1.
extern std::uint16_t draw_page;
extern std::array<std::uint16_t, 800> row_table;

void init_screen();
void set_palette();
void build_row_table();
// Makes the page at `base` the displayed one and returns at the start of a retrace.
void show_page(std::uint16_t base);

}  // namespace display
