// The page: the program on the virtual PC in a browser tab, a run (host/run/run.h) whose
// sinks are the inspector's watch and the page's picture and sound, and whose pacing is
// the worklet's queue. At its turn it takes the keys the page has queued, shows or hides
// the inspector and mutes the channels as the page asks, stands still while the page
// holds it (paused, or hidden without sound), and, while the PC is ahead, sleeps. A sleep
// suspends the whole call stack (the build's ASYNCIFY), so that the browser runs between
// frames: it draws the frame the PC last showed at its own refresh, and the panel of that
// frame, which the page's second module (web_panel.cpp) draws from the state kept here.
// page.js is reached only through the handful of calls declared here.
#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "data/message.h"
#include "data/message_check.h"
#include "data/module.h"
#include "host/run/inspector.h"
#include "host/run/mute.h"
#include "host/run/pacing.h"
#include "host/run/run.h"
#include "host/run/sink.h"
#include "host/view/colour.h"
#include "host/view/panel.h"
#include "host/view/picture_layout.h"
#include "host/web/page_pacing.h"
#include "machine/clock.h"
#include "platform/hardware.h"

namespace host {

namespace {

// clang-format off
// The frame's pixel values (0-15), and the 16 colours they show as 8-bit RGB; the slot of
// the panel's state at that frame (retrace_panel_state), or -1 with the panel hidden.
EM_JS(void, page_show_frame, (const std::uint8_t* pixels, const Rgb8* colours, double number,
                              double seconds, int panel), {
    Module.page.showFrame(pixels, colours, number, seconds, panel);
});
// The panel's state in `slot`, to be drawn now: the run stands still.
EM_JS(void, page_show_panel, (int slot), { Module.page.showPanel(slot); });
// 1 while the page wants the inspector's panel.
EM_JS(int, page_inspect, (), { return Module.page.inspect(); });
// The chip's channels the page wants left unheard (bit c: channel c).
EM_JS(int, page_muted, (), { return Module.page.muted(); });
// The next port code the page queued from a key event; negative when there is none.
EM_JS(int, page_take_key, (), { return Module.page.takeKey(); });
EM_JS(void, page_fault, (const char* what), { Module.page.fault(UTF8ToString(what)); });
EM_JS(void, page_place_screen, (int x, int y, int width, int height), {
    Module.page.placeScreen(x, y, width, height);
});
// The panel's top left corner and its whole-number scale; scale 0: no panel.
EM_JS(void, page_place_panel, (int x, int y, int scale), { Module.page.placePanel(x, y, scale); });
// clang-format on

// The run ended from the page, not by the program.
struct Stopped {};

// The panel's states of the frames the page keeps (picture.js keeps as many), so that it
// draws the panel of the frame it shows, when that frame's sound is heard. The page's
// second module takes a state as these bytes: both modules are one build's.
static_assert(std::is_trivially_copyable_v<PanelState>);
constexpr std::size_t kKeptPanels = 16;

class KeptPanels {
public:
    // A slot for `state`, the oldest's.
    int keep(const PanelState& state) {
        const std::size_t slot = count_++ % kKeptPanels;
        states_[slot] = state;
        return static_cast<int>(slot);
    }
    const PanelState* at(int slot) const {
        return slot >= 0 && static_cast<std::size_t>(slot) < kKeptPanels
                   ? &states_[static_cast<std::size_t>(slot)]
                   : nullptr;
    }

private:
    std::unique_ptr<PanelState[]> states_ = std::make_unique<PanelState[]>(kKeptPanels);
    std::size_t count_ = 0;
};

KeptPanels g_panels;

class Picture {
public:
    void show(const machine::Frame& frame, int panel = -1) {
        colours_ = shown_colours(frame);
        page_show_frame(frame.pixels.data(), colours_.data(), static_cast<double>(frame.number),
                        machine::cycles_to_seconds(frame.retrace_cycle), panel);
    }

private:
    std::array<Rgb8, 16> colours_{};
};

class FrontEnd final : public Sink, public Pacing, PageSound {
public:
    FrontEnd(bool unpaced, double escape_at) : PageSound(1), unpaced_(unpaced) {
        // Through the feed, which keeps the keys pressed on the page in time order behind it.
        if (escape_at >= 0.0) {
            escape_at_ = machine::seconds_to_cycles(escape_at);
            run_.press_at(escape_at_, platform::keyboard::kEscape);
        }
        // Before the page's own sink, so that the panel's state is the frame's when it is
        // shown; shown from the start if the page asks, as the recorder's is.
        watch_.set_shown(page_inspect() != 0);
        run_.add(watch_);
        run_.add(*this);
        run_.set_pacing(this);
        // Unpaced, no sound is played, and the program never starts the chip's timers, so
        // nothing it sees needs the synthesizer (a third of the run's time, saved) but the
        // panel's scopes.
        if (unpaced_ && !watch_.shown()) run_.pc().opl2().set_synthesis(false);
    }

    int run() {
        const int code = run_.run().return_code;
        post();  // the shut-down's last sound
        // Unpaced, the last frame stays on the page.
        if (last_) picture_.show(*last_, panel_slot());
        return code;
    }

private:
    // Unpaced, the sound would come far faster than it can be played: none is kept.
    unsigned takes() const override { return unpaced_ ? kRetraces : kSamples; }

    // Paced, every frame goes to the page. Unpaced, one at each turn, and, once the end
    // may be near, every one, so that the last stays on the page; the rest would cost a
    // tenth of the run's time to make from the planes.
    void on_retrace(const machine::ShownFrame& shown) override {
        shown_ = &shown;
        sound_until_ = machine::cycles_to_seconds(shown.retrace_cycle());
        if (!unpaced_) picture_.show(shown.frame(), panel_slot());
        if (unpaced_ && shown.retrace_cycle() >= escape_at_) last_ = &shown.frame();
    }

    void on_samples(std::span<const std::int16_t> samples) override { take(samples, sound_until_); }

    // The panel's state at this frame, kept for the page; -1 with the panel hidden.
    int panel_slot() { return watch_.shown() ? g_panels.keep(watch_.state()) : -1; }

    // The inspector and the channels heard as the page has them now.
    void follow_page() {
        const bool inspect = page_inspect() != 0;
        if (inspect != watch_.shown()) {
            watch_.set_shown(inspect);
            // Standing still, no retrace comes to show it: what it has is shown now.
            if (inspect && run_.halted()) page_show_panel(panel_slot());
        }
        const auto muted = static_cast<std::uint16_t>(page_muted());
        if (muted != run_.muted()) run_.set_muted(muted);
    }

    void pace() override {
        for (int code; (code = page_take_key()) >= 0;) {
            run_.press(static_cast<std::uint8_t>(code));
            escape_at_ = 0;  // any key may be the one that ends it
        }
        follow_page();
        if (hold() == kHeld) {
            run_.set_halted(true);
            return;
        }
        if (!unpaced_) pacer_.pace(*this, machine::cycles_to_seconds(run_.now()));
        if (turn_due()) sleep(0.0);
    }

    void wait_halted() override {
        emscripten_sleep(kHeldWakeMs);
        follow_page();
        if (hold() != kHeld) {
            run_.set_halted(false);
            // The clock's pace starts afresh rather than racing through the time held.
            pacer_.restart();
        }
    }

    int hold() {
        const int hold = page_hold();
        if (hold == kStop) throw Stopped{};
        return hold;
    }

    // Unpaced, the frame of each turn goes to the page before it.
    void sleep(double seconds) override {
        if (unpaced_) {
            last_ = &shown_->frame();
            picture_.show(*last_, panel_slot());
        }
        PageSound::sleep(seconds);
    }

    Run run_;
    InspectorWatch watch_;
    const bool unpaced_;
    Pacer pacer_;
    Picture picture_;
    machine::Cycles escape_at_ = ~machine::Cycles{0};
    const machine::ShownFrame* shown_ = nullptr;
    const machine::Frame* last_ = nullptr;
    double sound_until_ = 0.0;  // the clock time, in seconds, that the sound made reaches
};

// Keeps the frame shown when the clock reaches its deadline.
class StillSink final : public Sink {
public:
    void on_retrace(const machine::ShownFrame& shown) override { frame_ = shown.frame(); }
    const machine::Frame& frame() const { return frame_; }

private:
    machine::Frame frame_{};
};

// The module and message of the runs to come; empty for the program's own.
std::vector<std::uint8_t> g_module;
std::vector<std::uint8_t> g_message;

void use_inputs() {
    data::use_module(g_module);
    data::use_message(g_message);
}

}  // namespace

}  // namespace host

// What page.js calls.
extern "C" {

// One run of the program, from its loading to its DOS terminate; returns its return code,
// -1 if the page stopped it, or -2 if the virtual PC stopped. Unpaced, it runs as fast as
// it can; `escape_at`, when not negative, is the clock time in seconds at which Esc is
// pressed.
EMSCRIPTEN_KEEPALIVE int retrace_run(int unpaced, double escape_at) {
    host::use_inputs();
    try {
        host::FrontEnd front_end(unpaced != 0, escape_at);
        return front_end.run();
    } catch (const host::Stopped&) {
        return -1;
    } catch (const machine::MachineFault& e) {
        host::page_fault(e.what());
        return -2;
    }
}

// The picture the program shows at clock time `seconds`, drawn on the page while no run
// is going: the start screen's still.
EMSCRIPTEN_KEEPALIVE void retrace_still(double seconds) {
    host::use_inputs();
    static host::Picture picture;
    static host::StillSink still;
    host::Run run;
    run.add(still);
    run.pc().opl2().set_synthesis(false);  // a picture, which nothing of the sound changes
    run.set_deadline(machine::seconds_to_cycles(seconds));
    try {
        run.run();
    } catch (const machine::DeadlinePassed&) {
    } catch (const machine::MachineFault& e) {
        host::page_fault(e.what());
        return;
    }
    picture.show(still.frame());
}

// The module and message of the next runs, already checked; no bytes for the program's own.
EMSCRIPTEN_KEEPALIVE void retrace_use_module(const std::uint8_t* bytes, std::size_t size) {
    host::g_module.assign(bytes, bytes + size);
}
EMSCRIPTEN_KEEPALIVE void retrace_use_message(const std::uint8_t* bytes, std::size_t size) {
    host::g_message.assign(bytes, bytes + size);
}

// The text the program types by its own message, for the picture's description.
EMSCRIPTEN_KEEPALIVE const char* retrace_embedded_message() {
    static const std::string text = data::plain_message(data::embedded_message());
    return text.c_str();
}

// The chip's own rate, which the page asks its audio context for.
EMSCRIPTEN_KEEPALIVE int retrace_sample_rate() { return machine::kSampleRate; }

// The picture's place in an area of `width` x `height` device pixels, as the window lays
// it out: the largest 4:3 rectangle, centred; with the inspector's panel beside it, or
// below it where that leaves the picture larger.
EMSCRIPTEN_KEEPALIVE void retrace_lay_out(int width, int height, int inspected) {
    if (!inspected) {
        const host::PictureLayout l = host::layout_picture(width, height);
        host::page_place_screen(l.x, l.y, l.width, l.height);
        host::page_place_panel(0, 0, 0);
        return;
    }
    const host::InspectedLayout l = host::layout_inspected(width, height);
    host::page_place_screen(l.picture.x, l.picture.y, l.picture.width, l.picture.height);
    host::page_place_panel(l.panel_x, l.panel_y, l.panel_scale);
}

// The panel's state kept in `slot`, as bytes for the page's second module; nullptr for a
// slot that is none.
EMSCRIPTEN_KEEPALIVE const void* retrace_panel_state(int slot) { return host::g_panels.at(slot); }
EMSCRIPTEN_KEEPALIVE std::size_t retrace_panel_state_size() { return sizeof(host::PanelState); }

// The number row's rule (host/run/mute.h): `channel` -1 for the 0 key.
EMSCRIPTEN_KEEPALIVE int retrace_muted_after(int muted, int channel, int solo) {
    return host::muted_after(static_cast<std::uint16_t>(muted), channel, solo != 0);
}

EMSCRIPTEN_KEEPALIVE int retrace_port_code(int usage, int pressed, int repeat) {
    return host::port_code(static_cast<std::uint16_t>(usage), pressed != 0, repeat != 0);
}

}  // extern "C"
