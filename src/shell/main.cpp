/*
 * Ties the music, the message and the turning object together and runs them until Esc is read. The
 * settings in the module's header go into the shared player state before the player starts, and
 * from then on the timer interrupt plays the music while the loop here draws. Each pass draws two
 * pages, and the one being drawn is not the one on show. Leaving takes three steps: text mode,
 * player stop, DOS terminate.
 */
#include "data/data.h"
#include "data/module_format.h"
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

void frame_pass() {
    display::type_next_char();
    display::show_page(kPage1);
    display::draw_page = kPage0 + kDrawOrigin;
    draw_one_page();
    display::show_page(kPage0);
    display::draw_page = kPage1 + kDrawOrigin;
    draw_one_page();
}

void start_music() {
    const data::ModuleSettings header = data::read_settings(data::module_image);
    auto& s = player::state;
    s.channel_count = header.channel_count;
    s.last_order = header.last_order;
    s.restart_order = header.restart_order;
    s.timer_divisor = header.timer_divisor;
    s.pattern_data = static_cast<player::Position>(header.pattern_data);
    s.order_list = data::kOrderListAt;
    s.order_pos = 0;
    s.no_write_delay = 0;
    // Started last: player_tick reads the divisor and the song position from this state.
    player::player_start();
}

void main() {
    start_music();
    display::init_screen();
    display::build_row_table();
    display::descramble_message();

    // The keyboard is read once after each pass, so both pages are drawn at least once.
    do {
        frame_pass();
    } while (platform::in8(platform::keyboard::kData) != platform::keyboard::kEscape);

    platform::bios_set_video_mode(platform::bios::kModeText80x25);
    player::player_stop();
    platform::dos_terminate(0);
}

void music_alone() {
    start_music();
    while (platform::in8(platform::keyboard::kData) != platform::keyboard::kEscape) {
    }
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
