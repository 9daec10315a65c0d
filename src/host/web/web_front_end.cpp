// The page: the program on the virtual PC in a browser tab, a run (host/run/run.h) whose
// sinks are the canvas and the audio worklet and whose pacing is the worklet's queue. At
// its turn it takes the keys the page has queued and, while the PC is ahead, shows the
// frame and sleeps. A sleep suspends the whole call stack (the build's ASYNCIFY), so that
// the browser runs between frames; page.js is reached only through the handful of calls
// declared here.
#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/run/pacing.h"
#include "host/run/run.h"
#include "host/run/sink.h"
#include "host/view/colour.h"
#include "host/view/picture_layout.h"
#include "machine/clock.h"
#include "platform/hardware.h"

namespace host {

namespace {

// clang-format off
EM_JS(void, page_show_frame, (const std::uint8_t* rgba, std::size_t bytes, double number,
                              double seconds), {
    Module.page.showFrame(HEAPU8.subarray(rgba, rgba + bytes), number, seconds);
});
EM_JS(void, page_play, (const std::int16_t* samples, std::size_t count), {
    Module.page.play(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});
// Samples handed to the worklet and not yet played; negative while no sound runs.
EM_JS(double, page_sound_queued, (), { return Module.page.soundQueued(); });
// The next port code the page queued from a key event; negative when there is none.
EM_JS(int, page_take_key, (), { return Module.page.takeKey(); });
EM_JS(void, page_fault, (const char* what), { Module.page.fault(UTF8ToString(what)); });
EM_JS(void, page_place_screen, (int x, int y, int width, int height, int canvas_width,
                                int canvas_height), {
    Module.page.placeScreen(x, y, width, height, canvas_width, canvas_height);
});
// clang-format on

// The longest the browser waits for a turn while the PC runs without sleeping: behind its
// pace, or unpaced. A turn costs about 5 ms however short the sleep (timer clamping), so
// turns are spaced out, not taken every frame.
constexpr double kTurnInterval = 0.05;

class FrontEnd final : public Sink, public Pacing, PacedFrontEnd {
public:
    FrontEnd(bool unpaced, double escape_at) : unpaced_(unpaced) {
        // Through the feed, which keeps the keys pressed on the page in time order behind it.
        if (escape_at >= 0.0)
            run_.press_at(machine::seconds_to_cycles(escape_at), platform::keyboard::kEscape);
        run_.add(*this);
        run_.set_pacing(this);
    }

    int run() {
        const int code = run_.run().return_code;
        // The last frame stays on the page.
        if (frame_) show(*frame_);
        return code;
    }

private:
    // Unpaced, the sound would come far faster than it can be played: none is kept.
    unsigned takes() const override { return unpaced_ ? kRetraces : kSamples; }

    void on_retrace(const machine::ShownFrame& shown) override { frame_ = &shown.frame(); }

    // Sound made while none runs (before the page may start it) is dropped: played late it
    // would only put the picture behind.
    void on_samples(std::span<const std::int16_t> samples) override {
        if (page_sound_queued() >= 0.0) page_play(samples.data(), samples.size());
    }

    void pace() override {
        for (int code; (code = page_take_key()) >= 0;) run_.press(static_cast<std::uint8_t>(code));
        if (!unpaced_) pacer_.pace(*this, machine::cycles_to_seconds(run_.now()));
        if (host_seconds() - last_turn_ >= kTurnInterval) sleep(0.0);
    }
    // The page has no pause yet.
    void wait_halted() override { sleep(0.1); }

    // The pacing's questions: the worklet, the clock, a sleep.
    SoundQueue sound() override {
        const double queued = page_sound_queued();
        if (queued < 0.0) return {};
        return {SoundQueue::State::playing, static_cast<std::size_t>(queued)};
    }

    double host_seconds() override { return emscripten_get_now() / 1000.0; }

    void sleep(double seconds) override {
        show(*frame_);
        emscripten_sleep(static_cast<unsigned>(seconds * 1000.0));
        last_turn_ = host_seconds();
    }

    void show(const machine::Frame& frame) {
        const std::array<Rgb8, 16> colours = shown_colours(frame);
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
            const Rgb8 c = colours[frame.pixels[i] & 15];
            rgba_[4 * i] = c.r;
            rgba_[4 * i + 1] = c.g;
            rgba_[4 * i + 2] = c.b;
            rgba_[4 * i + 3] = 0xFF;
        }
        page_show_frame(rgba_.data(), rgba_.size(), static_cast<double>(frame.number),
                        machine::cycles_to_seconds(frame.retrace_cycle));
    }

    Run run_;
    const bool unpaced_;
    Pacer pacer_;
    const machine::Frame* frame_ = nullptr;
    double last_turn_ = host_seconds();
    std::vector<std::uint8_t> rgba_ =
        std::vector<std::uint8_t>(machine::Frame::kWidth * machine::Frame::kHeight * 4);
};

}  // namespace

}  // namespace host

// What page.js calls.
extern "C" {

// One run of the program, from its loading to its DOS terminate; returns its return code,
// or 1 if the virtual PC stopped. Unpaced, it runs as fast as it can; `escape_at`, when not
// negative, is the clock time in seconds at which Esc is pressed.
EMSCRIPTEN_KEEPALIVE int retrace_run(int unpaced, double escape_at) {
    try {
        host::FrontEnd front_end(unpaced != 0, escape_at);
        return front_end.run();
    } catch (const machine::MachineFault& e) {
        host::page_fault(e.what());
        return 1;
    }
}

// The chip's own rate, which the page asks its audio context for.
EMSCRIPTEN_KEEPALIVE int retrace_sample_rate() { return machine::kSampleRate; }

// The picture's place in a tab of `width` x `height` device pixels, as the window lays it
// out: the 4:3 rectangle for the canvas, and the canvas's own size, the frame scaled by
// whole numbers to at least that rectangle, which the browser then filters down to it.
EMSCRIPTEN_KEEPALIVE void retrace_lay_out(int width, int height) {
    const host::PictureLayout l = host::layout_picture(width, height);
    host::page_place_screen(l.x, l.y, l.width, l.height, machine::Frame::kWidth * l.scale_x,
                            machine::Frame::kHeight * l.scale_y);
}

EMSCRIPTEN_KEEPALIVE int retrace_port_code(int usage, int pressed, int repeat) {
    return host::port_code(static_cast<std::uint16_t>(usage), pressed != 0, repeat != 0);
}

}  // extern "C"
