#include "display/screen.h"

#include "display/display.h"

namespace display {

std::uint16_t draw_page = 0;
std::array<std::uint16_t, 800> row_table{};

void init_screen() {}
void set_palette() {}
void build_row_table() {}
void show_page(std::uint16_t) {}

void reset_screen_state() {
    draw_page = 0;
    row_table = {};
}

}  // namespace display
