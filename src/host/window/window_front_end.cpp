#include "host/window/window_front_end.h"

#include <SDL.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "host/formats/png_writer.h"
#include "host/io/errors.h"
#include "host/run/inspector.h"
#include "host/run/keys.h"
#include "host/run/mute.h"
#include "host/run/pacing.h"
#include "host/run/run.h"
#include "host/run/sink.h"
#include "host/view/chip_view.h"
#include "host/view/panel.h"
#include "host/window/audio_ring.h"
#include "host/window/device_pacing.h"
#include "host/window/screenshot.h"
#include "host/window/sdl_audio.h"
#include "host/window/sdl_keys.h"
#include "host/window/sdl_window.h"
#include "machine/pc.h"
#include "platform/hardware.h"

namespace host {

namespace {

// Room for half a second of sound, far more than the pacing lets gather.
constexpr std::size_t kRingSamples = AudioOutput::kRate / 2;
// How long the title bar tells of a screenshot.
constexpr double kNoteSeconds = 2.0;
// How often a paused window looks at the clock, for the title bar, without events.
constexpr int kPausedWakeMs = 100;

enum class Hotkey { none, full_screen, screenshot, pause, mute, inspector, channel };

Hotkey hotkey(const SDL_Keysym& key) {
    if (channel_of_key(key.scancode) > -2) return Hotkey::channel;
    switch (key.scancode) {
        case SDL_SCANCODE_F1: return Hotkey::inspector;
        case SDL_SCANCODE_F11: return Hotkey::full_screen;
        case SDL_SCANCODE_RETURN:
            return (key.mod & KMOD_ALT) != 0 ? Hotkey::full_screen : Hotkey::none;
        case SDL_SCANCODE_F12: return Hotkey::screenshot;
        case SDL_SCANCODE_PAUSE: return Hotkey::pause;
        case SDL_SCANCODE_M: return Hotkey::mute;
        default: return Hotkey::none;
    }
}

// The window's picture and sound are the run's sinks; its events and its pace, the run's
// pacing: by the sound device while it plays, by the clock without one, halted while
// paused.
class FrontEnd final : public Sink, public Pacing, DevicePacing {
public:
    FrontEnd(Window& window, std::unique_ptr<AudioOutput> audio, AudioRing& ring)
        : DevicePacing(std::move(audio), ring, 1), window_(window) {
        // Before the window's own sink, so that the panel is drawn when the frame is shown.
        inspector_.set_shown(false);
        run_.add(inspector_);
        run_.add(*this);
        run_.set_pacing(this);
    }

    int run() { return run_.run().return_code; }
    void show_inspector() { next_panel_page(); }

private:
    unsigned takes() const override { return has_sound() ? kSamples : kRetraces; }

    void on_retrace(const machine::ShownFrame& shown) override {
        *shown_ = shown.frame();
        present();
    }

    void present() {
        if (inspector_.shown())
            window_.present(*shown_, &inspector_.panel(), &inspector_.palette());
        else
            window_.present(*shown_);
    }

    void on_samples(std::span<const std::int16_t> samples) override {
        // Muted, silence keeps the device's queue, and so the pace, as it was.
        if (muted_) {
            silence_.assign(samples.size(), 0);
            samples = silence_;
        }
        ring().push(samples);
    }

    void pace() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
        show_title();
        pacer_.pace(*this, machine::cycles_to_seconds(run_.now()));
    }

    // The program, and with it the virtual PC's clock, waits here while paused.
    void wait_halted() override {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, kPausedWakeMs)) handle(event);
        show_title();
    }

    void handle(const SDL_Event& event) {
        switch (event.type) {
            // Closing the window, SIGINT and SIGTERM (which SDL turns into this event)
            // press Esc, so that the program leaves by its own shut-down.
            case SDL_QUIT: send(platform::keyboard::kEscape); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (take_hotkey(event.key)) break;
                if (const std::uint8_t code = port_code(event.key)) send(code);
                break;
            case SDL_WINDOWEVENT:
                // Running, the next frame comes within a 70th of a second; paused, the
                // window is drawn again when it needs it.
                if (paused_ && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
                    present();
                break;
            default: break;
        }
    }

    void send(std::uint8_t code) {
        run_.press(code);
        // A paused program could never read its Esc.
        if (code == platform::keyboard::kEscape) set_paused(false);
    }

    // True if the event belongs to one of the window's keys: its press, the host's
    // repeats of it and its release.
    bool take_hotkey(const SDL_KeyboardEvent& key) {
        bool& held = hotkey_held_[static_cast<std::size_t>(key.keysym.scancode)];
        if (key.type == SDL_KEYUP || key.repeat != 0) {
            const bool taken = held;
            if (key.type == SDL_KEYUP) held = false;
            return taken;
        }
        const Hotkey action = hotkey(key.keysym);
        if (action == Hotkey::none) return false;
        held = true;
        switch (action) {
            case Hotkey::full_screen: window_.toggle_full_screen(); break;
            case Hotkey::screenshot: take_screenshot(); break;
            case Hotkey::pause: set_paused(!paused_); break;
            case Hotkey::mute: muted_ = !muted_; break;
            case Hotkey::inspector: next_panel_page(); break;
            case Hotkey::channel: mute_channels(key.keysym); break;
            case Hotkey::none: break;
        }
        show_title();
        return true;
    }

    // F1: the panel's live page, then its registers, then no panel.
    void next_panel_page() {
        if (!inspector_.shown()) {
            inspector_.set_page(PanelPage::live);
            inspector_.set_shown(true);
            window_.widen(kPanelWidth);
        } else if (inspector_.page() == PanelPage::live) {
            inspector_.set_page(PanelPage::registers);
        } else {
            inspector_.set_shown(false);
            window_.narrow();
        }
        // Paused, no retrace comes to draw it: what it showed at the last one is drawn.
        if (paused_) {
            inspector_.redraw();
            present();
        }
    }

    void mute_channels(const SDL_Keysym& key) {
        run_.set_muted(
            muted_after(run_.muted(), channel_of_key(key.scancode), (key.mod & KMOD_SHIFT) != 0));
    }

    void take_screenshot() {
        try {
            const std::vector<unsigned char> png =
                inspector_.shown()
                    ? encode_png(InspectedFrame{*shown_, inspector_.panel(), inspector_.palette()})
                    : encode_png(*shown_, kScreenshotShape);
            note_ = "saved " + save_screenshot(png, ".").filename().string();
        } catch (const HostError& e) {
            std::fprintf(stderr, "retrace: no screenshot: %s\n", e.what());
            note_ = "no screenshot (see standard error)";
        }
        note_until_ = host_seconds() + kNoteSeconds;
    }

    void set_paused(bool paused) {
        if (paused_ && !paused) pacer_.restart();
        paused_ = paused;
        run_.set_halted(paused);
        pause_sound(paused);
    }

    void show_title() {
        std::string title = "retrace";
        if (paused_) title += " (paused)";
        if (muted_) title += " (muted)";
        if (const std::string channels = muted_line(run_.muted()); !channels.empty())
            title += " (" + channels + ")";
        if (!note_.empty() && host_seconds() < note_until_)
            title += ": " + note_;
        else
            note_.clear();
        if (title == title_) return;
        window_.set_title(title);
        title_ = std::move(title);
    }

    Run run_;
    Inspector inspector_;
    Window& window_;
    std::vector<std::int16_t> silence_;
    Pacer pacer_;
    std::unique_ptr<machine::Frame> shown_ = std::make_unique<machine::Frame>();
    std::array<bool, SDL_NUM_SCANCODES> hotkey_held_{};
    bool paused_ = false;
    bool muted_ = false;
    std::string note_;  // what the title bar tells until note_until_, in host seconds
    double note_until_ = 0.0;
    std::string title_ = "retrace";
};

}  // namespace

int run_window(bool inspect) {
    if (std::string why; !start_video(why)) {
        std::fprintf(stderr,
                     "retrace: no display to open a window on (%s); "
                     "to record the demo into files, use retrace-tool record\n",
                     why.c_str());
        return 1;
    }
    int code;
    try {
        Window window;
        AudioRing ring(kRingSamples);
        std::string why;
        std::unique_ptr<AudioOutput> audio = AudioOutput::open(ring, why);
        if (!audio)
            std::fprintf(stderr, "retrace: no sound device (%s); running silent\n", why.c_str());
        FrontEnd front_end(window, std::move(audio), ring);
        if (inspect) front_end.show_inspector();
        code = front_end.run();
    } catch (const NoDisplay& e) {
        std::fprintf(stderr,
                     "retrace: %s; to record the demo into files, use retrace-tool record\n",
                     e.what());
        code = 1;
    } catch (const machine::MachineFault& e) {
        std::fprintf(stderr, "retrace: the virtual PC stopped: %s\n", e.what());
        code = 1;
    }
    SDL_Quit();
    return code;
}

}  // namespace host
