#include "host/run/inspector.h"

#include "data/module.h"
#include "data/module_format.h"
#include "display/screen.h"
#include "host/run/run.h"
#include "host/view/colour.h"
#include "host/view/inks.h"
#include "player/player.h"

namespace host {

namespace {

// The program's pages by the start address it shows them from (a row into the page) and
// by the offset it draws them at (8 bytes in).
int page_of_start(std::uint16_t start) {
    if (start == display::kBytesPerRow) return 0;
    if (start == display::kPage1 + display::kBytesPerRow) return 1;
    return -1;
}
int page_of_draw_offset(std::uint16_t offset) {
    if (offset == 8) return 0;
    if (offset == display::kPage1 + 8) return 1;
    return -1;
}

}  // namespace

void InspectorWatch::set_shown(bool shown) {
    if (shown && !shown_) chip_.forget_voices();
    shown_ = shown;
}

void InspectorWatch::on_retrace(const machine::ShownFrame& shown) {
    machine::Pc& pc = run_->pc();
    chip_.set_muted(run_->muted());
    chip_.end_frame(pc.opl2().synth());
    watch_player();
    // Counted hidden too, so that the rate is whole from the panel's first frame.
    count_interrupts(shown);
    if (!shown_) return;
    watch_machine(shown);
    state_.chip = chip_.state();
}

Inspector::Inspector() { palette_ = panel_palette({}); }

void Inspector::on_retrace(const machine::ShownFrame& retrace) {
    InspectorWatch::on_retrace(retrace);
    if (!shown()) return;
    palette_ = panel_palette(state().machine.palette);
    draw_panel(state(), page_, panel_);
}

void InspectorWatch::watch_player() {
    const player::PlayerState& s = player::state;
    PlayerView& view = state_.player;
    // The start-up code places the order list before it starts the player.
    if (s.order_list != data::kOrderListAt) return;
    if (s.row_ptr != last_row_ptr_) {
        if (last_row_ptr_ != 0) {
            played_ = upcoming_;
            playing_ = true;
        }
        last_row_ptr_ = s.row_ptr;
    }
    upcoming_ = {s.order_pos, s.row};
    view.started = playing_;
    view.order_pos = played_.first;
    view.row = played_.second;
    view.last_order = s.last_order;
    // The ticks of the row played so far: the player's count has moved on to the next.
    view.tick = s.tick == 0 ? s.speed : s.tick;
    view.speed = s.speed;
    view.channel_count = s.channel_count;
    view.played_channels = s.played_channels;
    const auto byte = [](std::size_t position) {
        return data::module_image[static_cast<std::uint16_t>(position)];
    };
    view.pattern = byte(s.order_list + view.order_pos);
    const std::size_t pattern =
        s.pattern_data + data::pattern_offset(view.pattern, s.channel_count);
    const std::size_t row_bytes = data::kCellSize * s.channel_count;
    for (int i = 0; i < static_cast<int>(view.rows.size()); ++i) {
        PlayerView::Row& row = view.rows[static_cast<std::size_t>(i)];
        const int number = view.row + i - PlayerView::kRowsAround;
        row.in_pattern = number >= 0 && number < static_cast<int>(data::kRowsPerPattern);
        if (!row.in_pattern) continue;
        for (std::size_t k = 0; k < row.cells.size() && k < s.played_channels; ++k) {
            const std::size_t cell =
                pattern + row_bytes * static_cast<std::size_t>(number) + data::kCellSize * k;
            row.cells[k] = {byte(cell + data::kCellNote), byte(cell + data::kCellInstrument),
                            byte(cell + data::kCellEffect), byte(cell + data::kCellParam)};
        }
    }
}

void InspectorWatch::watch_machine(const machine::ShownFrame& shown) {
    machine::Pc& pc = run_->pc();
    MachineView& m = state_.machine;
    const machine::Frame& frame = shown.frame();
    m.timer_divisor = pc.pit().divisor();
    m.start_address = frame.start_address;
    m.page_shown = page_of_start(frame.start_address);
    m.page_drawn = page_of_draw_offset(display::draw_page);
    m.palette = shown_colours(frame);
    m.frame = shown.number();
    m.interrupts_per_second = interrupts_per_second_;
    m.clock = shown.retrace_cycle();
}

void InspectorWatch::count_interrupts(const machine::ShownFrame& shown) {
    // The rate over the last kRateFrames retraces, or as many as there have been.
    const std::pair<machine::Cycles, std::uint64_t> now{shown.retrace_cycle(),
                                                        run_->pc().timer_interrupts()};
    const std::size_t slot = retraces_ % kRateFrames;
    const auto then = retraces_ >= kRateFrames ? interrupts_[slot] : interrupts_[0];
    interrupts_[slot] = now;
    ++retraces_;
    const double seconds = machine::cycles_to_seconds(now.first - then.first);
    interrupts_per_second_ =
        seconds > 0.0 ? static_cast<double>(now.second - then.second) / seconds : 0.0;
}

}  // namespace host
