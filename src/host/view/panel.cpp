#include "host/view/panel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/view/font.h"
#include "host/view/inks.h"

namespace host {

namespace {

constexpr int kLine = font::kGlyphHeight;
constexpr int kChar = font::kGlyphWidth;
constexpr int kMargin = 4;
// A tracker cell is ten characters; nine of them and the row numbers fill the width.
constexpr int kCellPitch = 85;
constexpr int kCellsAt = kMargin + 3 * kChar;
// The sections, top to bottom.
constexpr int kPlayerAt = 2;
constexpr int kRowsAt = kPlayerAt + 2 * kLine + 2;
constexpr int kChipAt = kRowsAt + (2 * PlayerView::kRowsAround + 1) * kLine + 8;
constexpr int kChannelsAt = kChipAt + kLine + 2;
constexpr int kMachineAt = 536;
constexpr int kSwatchesAt = kMachineAt + 2 * kLine + 3;
static_assert(kSwatchesAt + 24 < kPanelHeight);

std::string hex2(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

void rule(Canvas& canvas, int y) {
    canvas.fill({kMargin, y, kPanelWidth - 2 * kMargin, 1}, ink::kRule);
}

void draw_player(const PlayerView& player, Canvas& canvas) {
    int x = canvas.text(kMargin, kPlayerAt, "PLAYER", ink::kTitle);
    if (!player.started) {
        canvas.text(x + 2 * kChar, kPlayerAt, "not started", ink::kDim);
        return;
    }
    char status[128];
    std::snprintf(status, sizeof status, "order %u/%u  pattern %u  row %u  tick %u/%u  channels %u",
                  player.order_pos, player.last_order, player.pattern, player.row, player.tick,
                  player.speed, player.channel_count);
    canvas.text(x + 2 * kChar, kPlayerAt, status, ink::kText);

    // The columns are the module's cells in order; cell k plays on chip channel
    // played - 1 - k.
    const int shown = std::min<int>(player.played_channels, PlayerView::kMaxChannels);
    for (int k = 0; k < shown; ++k)
        canvas.text(kCellsAt + k * kCellPitch, kPlayerAt + kLine + 2,
                    "ch" + std::to_string(player.played_channels - k), ink::kDim);
    for (int i = 0; i < static_cast<int>(player.rows.size()); ++i) {
        const PlayerView::Row& row = player.rows[static_cast<std::size_t>(i)];
        const int y = kRowsAt + i * kLine;
        if (!row.in_pattern) continue;
        const bool lit = i == PlayerView::kRowsAround;
        if (lit) canvas.fill({kMargin - 2, y, kPanelWidth - 2 * kMargin + 4, kLine}, ink::kLitRow);
        const int number = player.row + i - PlayerView::kRowsAround;
        char label[4];
        std::snprintf(label, sizeof label, "%02d", number);
        canvas.text(kMargin, y, label, lit ? ink::kTitle : ink::kDim);
        for (int k = 0; k < shown; ++k) {
            const PlayerView::Cell& cell = row.cells[static_cast<std::size_t>(k)];
            const std::string text = cell_text(cell);
            const int at = kCellsAt + k * kCellPitch;
            canvas.text(at, y, text.substr(0, 3), cell.note ? ink::kText : ink::kDim);
            canvas.text(at + 4 * kChar, y, text.substr(4, 2),
                        cell.instrument ? ink::kInstrument : ink::kDim);
            const bool effect = (cell.effect & 0x0F) != 0 || cell.param != 0;
            canvas.text(at + 7 * kChar, y, text.substr(7, 3), effect ? ink::kEffect : ink::kDim);
        }
    }
}

void draw_chip_title(const ChipState& chip, Canvas& canvas, const char* title) {
    int x = canvas.text(kMargin, kChipAt, title, ink::kTitle);
    const bool rhythm = (chip.registers[platform::ym3812::kDepthRhythm] & 0x20) != 0;
    x = canvas.text(x + 2 * kChar, kChipAt, rhythm ? "rhythm mode" : "nine channels", ink::kDim);
    const std::string muted = muted_line(chip.muted_channels);
    if (!muted.empty()) canvas.text(x + 2 * kChar, kChipAt, muted, ink::kMuted);
}

void draw_machine(const MachineView& m, Canvas& canvas) {
    canvas.text(kMargin, kMachineAt, "MACHINE", ink::kTitle);
    char line[160];
    std::snprintf(line, sizeof line,
                  "timer divisor %u (%04X), %.2f Hz   %.1f interrupts/s   frame %llu   clock "
                  "%.4f s",
                  m.timer_divisor, m.timer_divisor & 0xFFFF, 1'193'182.0 / m.timer_divisor,
                  m.interrupts_per_second, static_cast<unsigned long long>(m.frame),
                  machine::cycles_to_seconds(m.clock));
    canvas.text(kMargin + 8 * kChar, kMachineAt, line, ink::kText);
    const auto page = [](int p) { return p < 0 ? std::string("-") : std::to_string(p); };
    std::snprintf(line, sizeof line, "page shown %s, drawn %s   start address %04X   palette:",
                  page(m.page_shown).c_str(), page(m.page_drawn).c_str(), m.start_address);
    canvas.text(kMargin + 8 * kChar, kMachineAt + kLine, line, ink::kText);
    constexpr int kSwatch = 46;
    for (int i = 0; i < 16; ++i) {
        const int x = kMargin + i * (kSwatch + 3);
        canvas.fill({x, kSwatchesAt, kSwatch, 22}, static_cast<std::uint8_t>(i));
        canvas.fill({x, kSwatchesAt + 22, kSwatch, 1}, ink::kRule);
    }
}

}  // namespace

std::string cell_text(const PlayerView::Cell& cell) {
    static constexpr const char* kNames[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                             "F#", "G-", "G#", "A-", "A#", "B-"};
    std::string text;
    const unsigned octave = cell.note >> 4, semitone = cell.note & 0x0F;
    if (cell.note == 0)
        text = "---";
    else if (octave <= 7 && semitone >= 1 && semitone <= 12)
        text = kNames[semitone - 1] + std::to_string(octave);
    else
        text = hex2(cell.note) + "?";  // the player plays it at F-number 0
    text += ' ';
    text += cell.instrument ? hex2(cell.instrument) : "..";
    text += ' ';
    const unsigned command = cell.effect & 0x0F;
    if (command == 0 && cell.param == 0)
        text += "...";
    else
        text += "0123456789ABCDEF"[command] + hex2(cell.param);
    return text;
}

void draw_panel(const PanelState& state, PanelPage page, IndexedImage& out) {
    Canvas canvas(out);
    canvas.fill({0, 0, out.width, out.height}, ink::kBackground);
    if (page == PanelPage::registers) {
        int x = canvas.text(kMargin, kPlayerAt, "CHIP REGISTERS", ink::kTitle);
        x = canvas.text(x + 2 * kChar, kPlayerAt, "as written; lit:", ink::kDim);
        canvas.fill({x + kChar - 1, kPlayerAt, 7 * kChar + 2, kLine}, ink::kWritten);
        canvas.text(x + kChar, kPlayerAt, "written in the last frame", ink::kText);
        draw_registers(state.chip, canvas,
                       {kMargin, kPlayerAt + kLine + 8, kPanelWidth - 2 * kMargin,
                        kMachineAt - kPlayerAt - kLine - 8});
    } else {
        draw_player(state.player, canvas);
        rule(canvas, kChipAt - 5);
        draw_chip_title(state.chip, canvas, "CHIP");
        draw_channels(
            state.chip, canvas,
            {kMargin, kChannelsAt, kPanelWidth - 2 * kMargin, kMachineAt - kChannelsAt - 6});
    }
    rule(canvas, kMachineAt - 4);
    draw_machine(state.machine, canvas);
}

}  // namespace host
