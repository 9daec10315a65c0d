#include "data/data.h"
#include "display/display.h"
#include "object3d/object3d.h"
#include "platform/hardware.h"
#include "platform/platform.h"
#include "player/player.h"
#include "shell/shell.h"

namespace shell {

namespace {

constexpr std::uint16_t kPage0 = 0;
constexpr std::uint16_t kPage1 = 8000;
// Drawing starts 8 bytes into a page, so that the picture sits 64 pixels to the right.
constexpr std::uint16_t kDrawOrigin = 8;

void draw_one_page() {
    object3d::transform_object();
    object3d::project_points();
    display::draw_object();
    object3d::step_angles();
}

}  // namespace

std::uint32_t parse_hex_field(player::Position position, int digits) {
    std::uint32_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const std::uint8_t b = data::module_image[static_cast<player::Position>(position + i)];
        // The original compares the byte as a signed number against "9", so bytes from
        // 0x80 on take the digit branch.
        const auto d =
            static_cast<std::uint8_t>(static_cast<std::int8_t>(b) > '9' ? b - 55 : b - 48);
        value = (value << 4) | d;
    }
    return value;
}

void frame_pass() {
    display::type_next_char();
    display::show_page(kPage1);
    display::draw_page = kPage0 + kDrawOrigin;
    draw_one_page();
    display::show_page(kPage0);
    display::draw_page = kPage1 + kDrawOrigin;
    draw_one_page();
}

void main() {
    auto& s = player::state;
    s.channel_count = static_cast<std::uint8_t>(parse_hex_field(10, 2) + 1);
    s.last_order = static_cast<std::uint8_t>(parse_hex_field(19, 2) + 1);
    const auto records = static_cast<std::uint8_t>(parse_hex_field(22, 2));
    s.restart_order = static_cast<std::uint8_t>(parse_hex_field(25, 2));
    s.timer_divisor = static_cast<std::uint16_t>(parse_hex_field(28, 4));
    s.pattern_data = static_cast<player::Position>(326 + 64 * records);
    s.order_list = 70;
    s.order_pos = 0;
    s.no_write_delay = 0;

    player::player_start();
    display::init_screen();
    display::build_row_table();
    display::descramble_message();

    do {
        frame_pass();
    } while (platform::in8(platform::keyboard::kData) != platform::keyboard::kEscape);

    platform::bios_set_video_mode(platform::bios::kModeText80x25);
    player::player_stop();
    platform::dos_terminate(0);
}

void reset_program() {
    data::reset_state();
    player::reset_state();
    display::reset_state();
    object3d::reset_state();
}

void run_program() {
    reset_program();
    main();
}

}  // namespace shell
