// The inspector's panel, drawn beside the picture (never in it) by every front end alike:
// the player's rows as a tracker shows them, the chip's channels, the machine's timer,
// pages and palette; and on its second page the chip's registers as written.
#pragma once

#include <array>
#include <cstdint>

#include "host/view/canvas.h"
#include "host/view/chip_view.h"
#include "host/view/colour.h"
#include "machine/clock.h"

namespace host {

// The panel's own size, in its pixels; front ends scale it by whole numbers.
inline constexpr int kPanelWidth = 800;
inline constexpr int kPanelHeight = 600;

// The player's position and the rows around the one being played.
struct PlayerView {
    static constexpr int kRowsAround = 8;
    static constexpr int kMaxChannels = 9;
    bool started = false;  // no row has been played before the player starts
    // The row being played, and how many of its `speed` ticks have been.
    std::uint8_t order_pos = 0, last_order = 0, pattern = 0, row = 0, tick = 0, speed = 0;
    std::uint8_t channel_count = 0;    // the module's
    std::uint8_t played_channels = 0;  // its first cells, on chip channels played - 1 down to 0
    struct Cell {
        std::uint8_t note = 0, instrument = 0, effect = 0, param = 0;
    };
    // Rows row - 8 to row + 8 of the pattern; those outside it are left out.
    struct Row {
        bool in_pattern = false;
        std::array<Cell, kMaxChannels> cells{};
    };
    std::array<Row, 2 * kRowsAround + 1> rows{};
};

struct MachineView {
    std::uint32_t timer_divisor = 0x10000;
    double interrupts_per_second = 0.0;    // over the last seconds of virtual time
    std::uint16_t start_address = 0;       // as the frame was shown from
    int page_shown = -1, page_drawn = -1;  // the program's pages 0 and 1; -1 for neither
    std::array<Rgb8, 16> palette{};        // what the 16 pixel values show
    std::uint64_t frame = 0;
    machine::Cycles clock = 0;
};

struct PanelState {
    PlayerView player;
    MachineView machine;
    ChipState chip;
};

enum class PanelPage { live, registers };

// The whole panel, kPanelWidth x kPanelHeight, with the palette panel_palette() makes
// from the machine's 16 colours.
void draw_panel(const PanelState& state, PanelPage page, IndexedImage& out);

// A pattern cell as a tracker writes it: "C-4 02 B07", dots where it is empty.
std::string cell_text(const PlayerView::Cell& cell);

}  // namespace host
