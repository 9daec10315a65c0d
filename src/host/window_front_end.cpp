#include "host/window_front_end.h"

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/audio_ring.h"
#include "host/keys.h"
#include "host/pacing.h"
#include "host/sdl_audio.h"
#include "host/sdl_keys.h"
#include "host/sdl_window.h"
#include "machine/pc.h"
#include "platform/hardware.h"
#include "shell/shell.h"

namespace host {

namespace {

// Room for half a second of sound, far more than the pacing lets gather.
constexpr std::size_t kRingSamples = AudioOutput::kRate / 2;

void sleep_for(double seconds) {
    const auto ms = static_cast<Uint32>(seconds * 1000.0);
    SDL_Delay(ms > 0 ? ms : 1);
}

double host_seconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

// SDL is told which display servers to look for, from the environment: left to probe, it
// lets the libraries it tries print their own complaints, and then falls back to drivers
// that draw nowhere, a demo nobody sees. A user who names a driver gets that one.
bool choose_video_driver() {
    if (SDL_getenv("SDL_VIDEODRIVER")) return true;
    const bool x11 = SDL_getenv("DISPLAY") != nullptr;
    const bool wayland = SDL_getenv("WAYLAND_DISPLAY") != nullptr;
    if (!x11 && !wayland) return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : x11 ? "x11" : "wayland");
    return true;
}

class FrontEnd {
public:
    FrontEnd(Window& window, std::unique_ptr<AudioOutput> audio, AudioRing& ring)
        : window_(window), audio_(std::move(audio)), ring_(ring), keys_(pc_->keyboard()) {
        if (!audio_) pc_->opl2().set_keep_samples(false);
        pc_->opl2().set_keep_writes(false);
        pc_->vga().set_frame_listener([this](const machine::Frame& frame) { on_frame(frame); });
    }

    int run() { return pc_->run(shell::run_program); }

private:
    void on_frame(const machine::Frame& frame) {
        if (audio_) {
            pc_->opl2().render_until(pc_->now());
            ring_.push(pc_->opl2().take_samples());
        }
        window_.present(frame);
        read_events();
        pace();
    }

    void read_events() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                // Closing the window, SIGINT and SIGTERM (which SDL turns into this event)
                // press Esc, so that the program leaves by its own shut-down.
                case SDL_QUIT: keys_.send(pc_->now(), platform::keyboard::kEscape); break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    if (const std::uint8_t code = port_code(event.key))
                        keys_.send(pc_->now(), code);
                    break;
                default: break;
            }
        }
    }

    void pace() {
        if (audio_ && !audio_started_) {
            // The device starts once the queue holds its target, so that it never begins
            // by running dry.
            if (sound_paced_wait(ring_.size(), AudioOutput::kRate) <= 0.0) return;
            audio_->start();
            audio_started_ = true;
        }
        if (audio_ && audio_->playing()) {
            // A device that stops taking sound without saying so must not keep the window
            // from its events: after a while the frame runs on regardless.
            double slept = 0.0;
            for (double wait; (wait = sound_paced_wait(ring_.size(), AudioOutput::kRate)) > 0.0 &&
                              slept < kMaxLag && audio_->playing();) {
                sleep_for(wait);
                slept += wait;
            }
            return;
        }
        const double wait = clock_.wait(machine::cycles_to_seconds(pc_->now()), host_seconds());
        if (wait > 0.0) sleep_for(wait);
    }

    std::unique_ptr<machine::Pc> pc_ = std::make_unique<machine::Pc>();
    Window& window_;
    std::unique_ptr<AudioOutput> audio_;
    AudioRing& ring_;
    KeyFeed keys_;
    WallClockPacer clock_;
    bool audio_started_ = false;
};

}  // namespace

int run_window() {
    const bool named = choose_video_driver();
    if (!named || SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr,
                     "retrace: no display to open a window on (%s); "
                     "to record the demo into files, use retrace-tool record\n",
                     named ? SDL_GetError() : "neither DISPLAY nor WAYLAND_DISPLAY is set");
        SDL_Quit();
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
