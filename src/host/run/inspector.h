// The inspector: a sink that watches the player, the chip and the VGA as the program runs
// and, while it is shown, draws the panel (host/view/panel.h) at every retrace, for the
// front end to put beside the picture. It changes nothing in the run: it only reads the
// player's state, the devices and the chip's writes as they are made. It keeps its own
// copy of the registers as written, from the writes; the voices for the scopes are made
// only while it is shown.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "host/run/sink.h"
#include "host/view/canvas.h"
#include "host/view/chip_view.h"
#include "host/view/panel.h"

namespace host {

// The watching alone: what the panel shows, kept up to date at every retrace while shown,
// for a front end that draws it elsewhere (the page draws it in a module of its own, which
// it fetches only when the panel is first asked for).
class InspectorWatch : public Sink {
public:
    unsigned takes() const override { return kChipWrites | kVoices; }
    bool wants_voices() const override { return shown_; }
    void start(Run& run) override { run_ = &run; }
    void on_retrace(const machine::ShownFrame& shown) override;
    void on_chip_write(const machine::ChipWrite& write) override {
        chip_.on_write(write.reg, write.value);
    }
    void on_voices(const machine::opl2::VoiceSamples& voices) override { chip_.on_voices(voices); }

    // Hidden, it goes on watching but keeps no state for the panel, and no voices are made
    // for it.
    void set_shown(bool shown);
    bool shown() const { return shown_; }

    // What the panel showed at the last retrace.
    const PanelState& state() const { return state_; }

private:
    void watch_player();
    void watch_machine(const machine::ShownFrame& shown);
    void count_interrupts(const machine::ShownFrame& shown);

    Run* run_ = nullptr;
    bool shown_ = true;
    ChipWatch chip_;
    PanelState state_;

    // The row being played is the one that was to come when the player last moved on.
    std::uint16_t last_row_ptr_ = 0;
    std::pair<std::uint8_t, std::uint8_t> upcoming_{};  // order position and row
    std::pair<std::uint8_t, std::uint8_t> played_{};
    bool playing_ = false;
    // Timer interrupts counted at each of the last five seconds' retraces, with their
    // times: over one second the count's last whole interrupt would move the rate by 1.
    static constexpr std::size_t kRateFrames = 351;
    std::array<std::pair<machine::Cycles, std::uint64_t>, kRateFrames> interrupts_{};
    std::uint64_t retraces_ = 0;
    double interrupts_per_second_ = 0.0;
};

// The watching, and the panel drawn from it at every retrace while shown.
class Inspector final : public InspectorWatch {
public:
    Inspector();

    void on_retrace(const machine::ShownFrame& shown) override;

    void set_page(PanelPage page) { page_ = page; }
    // The panel drawn again from what it showed last, on its page now: for a front end
    // whose run stands still.
    void redraw() { draw_panel(state(), page_, panel_); }
    PanelPage page() const { return page_; }

    // What was drawn at the last retrace.
    const IndexedImage& panel() const { return panel_; }
    const Palette& palette() const { return palette_; }

private:
    PanelPage page_ = PanelPage::live;
    IndexedImage panel_{kPanelWidth, kPanelHeight};
    Palette palette_{};
};

}  // namespace host
