#include "host/window/player_front_end.h"

#include <SDL.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "host/formats/png_writer.h"
#include "host/io/errors.h"
#include "host/play/play_run.h"
#include "host/play/play_watch.h"
#include "host/play/playlist.h"
#include "host/run/mute.h"
#include "host/run/pacing.h"
#include "host/view/chip_view.h"
#include "host/view/inks.h"
#include "host/view/player_view.h"
#include "host/window/audio_ring.h"
#include "host/window/device_pacing.h"
#include "host/window/screenshot.h"
#include "host/window/sdl_audio.h"
#include "host/window/sdl_keys.h"
#include "host/window/sdl_window.h"

namespace host {

namespace {

// Half a second of left-right frames, far more than the pacing lets gather.
constexpr std::size_t kRingSamples = kChipRate;
constexpr int kPausedWakeMs = 100;
// How long the sound still queued may play out once the playlist has ended.
constexpr double kDrainSeconds = 1.0;

std::string clock_text(std::uint64_t frames) {
    const std::uint64_t seconds = frames / kChipRate;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

// The player in the window: its sound through the device, which paces it; its picture the
// log's tag and the chip's channels, with their notes, envelopes and scopes.
class PlayerFrontEnd final : public PlaySink, public Pacing, DevicePacing {
public:
    PlayerFrontEnd(PlayRun& run, Window& window, std::unique_ptr<AudioOutput> audio,
                   AudioRing& ring)
        : DevicePacing(std::move(audio), ring, 2), run_(run), window_(window), watch_(run) {
        run_.add(*this);
        run_.set_pacing(this);
    }

    // Lets what is queued play out, as a player does when its list ends.
    void drain() {
        if (!sound_started()) return;
        const double until = host_seconds() + kDrainSeconds;
        while (ring().size() > 0 && sound_playing() && host_seconds() < until) sleep(0.01);
    }

private:
    void on_log(const PlayRun& run) override { watch_.begun(run); }

    void on_samples(std::span<const std::int16_t> frames) override {
        if (has_sound()) ring().push(frames);
    }

    void on_frame(const PlayRun& run) override {
        watch_.frame(run);
        draw(run);
        show_title(run);
    }

    // The chip's channels at the window's full size.
    void draw(const PlayRun& run) {
        const auto [width, height] = window_.size();
        const auto [w, h, scale] = player_image_size(width, height);
        if (!image_ || image_->width != w || image_->height != h)
            image_ = std::make_unique<IndexedImage>(w, h);
        draw_player(watch_.info(run), watch_.chip(), *image_);
        window_.show(*image_, palette_, scale);
    }

    void show_title(const PlayRun& run) {
        const std::optional<std::uint64_t> length = run.player().length();
        const PlayerInfo info = watch_.info(run);
        std::string title = "retrace play: " + (info.title.empty() ? info.file : info.title) +
                            " (" + clock_text(run.player().position()) +
                            (length ? " / " + clock_text(*length) : " / looping") + ")";
        if (run.halted()) title += " (paused)";
        if (const std::string muted = muted_line(muted_); !muted.empty())
            title += " (" + muted + ")";
        if (title != shown_title_) window_.set_title(shown_title_ = title);
    }

    void pace() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
        pacer_.pace(*this, static_cast<double>(run_.frames_played()) / kChipRate);
    }

    void wait_halted() override {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, kPausedWakeMs)) handle(event);
        show_title(run_);
    }

    void handle(const SDL_Event& event) {
        if (event.type == SDL_QUIT) {
            run_.stop();
            return;
        }
        if (event.type == SDL_WINDOWEVENT) {
            // Playing, the next frame comes within a 70th of a second; paused, the window
            // is drawn again when it needs it.
            if (run_.halted() && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                  event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
                redraw();
            return;
        }
        if (event.type != SDL_KEYDOWN) return;
        const SDL_Keysym key = event.key.keysym;
        // A held key seeks on; every other key acts once a press.
        if (event.key.repeat != 0 && key.scancode != SDL_SCANCODE_LEFT &&
            key.scancode != SDL_SCANCODE_RIGHT)
            return;
        const bool shift = (key.mod & KMOD_SHIFT) != 0;
        const double step = shift ? 30.0 : 5.0;
        if (const int channel = channel_of_key(key.scancode); channel >= -1) {
            set_muted(muted_after(muted_, channel, shift));
            return;
        }
        switch (key.scancode) {
            case SDL_SCANCODE_ESCAPE: run_.stop(); break;
            case SDL_SCANCODE_SPACE: set_paused(!run_.halted()); break;
            case SDL_SCANCODE_LEFT: run_.seek_by(-step); break;
            case SDL_SCANCODE_RIGHT: run_.seek_by(step); break;
            case SDL_SCANCODE_HOME: run_.restart(); break;
            case SDL_SCANCODE_N: run_.next(); break;
            case SDL_SCANCODE_P: run_.previous(); break;
            case SDL_SCANCODE_L: run_.set_forever(!run_.forever()); break;
            case SDL_SCANCODE_F11: window_.toggle_full_screen(); break;
            case SDL_SCANCODE_F12: take_screenshot(); break;
            default: return;
        }
        redraw();
    }

    void set_muted(std::uint16_t channels) {
        muted_ = channels;
        watch_.set_muted(channels);
        run_.set_heard(machine::opl2::kAllVoices & ~machine::opl2::voices_of_channels(channels));
        redraw();
    }

    // A key's effect shown at once, paused or not.
    void redraw() {
        draw(run_);
        show_title(run_);
    }

    void take_screenshot() {
        if (!image_) return;
        try {
            save_screenshot(encode_png(*image_, palette_, ink::kCount), ".");
        } catch (const HostError& e) {
            std::fprintf(stderr, "retrace: no screenshot: %s\n", e.what());
        }
    }

    void set_paused(bool paused) {
        if (run_.halted() && !paused) pacer_.restart();
        run_.set_halted(paused);
        pause_sound(paused);
    }

    PlayRun& run_;
    Window& window_;
    Pacer pacer_;
    PlayWatch watch_;
    std::uint16_t muted_ = 0;  // bit c: chip channel c
    const Palette palette_ = panel_palette({});
    std::unique_ptr<IndexedImage> image_;
    std::string shown_title_;
};

}  // namespace

int run_player(const std::vector<std::filesystem::path>& named, const PlayOptions& options) {
    check_play_options(options);
    std::vector<std::string> errors;
    std::vector<std::filesystem::path> logs = expand_playlist(named, errors);
    for (const std::string& error : errors) std::fprintf(stderr, "retrace: %s\n", error.c_str());
    if (logs.empty()) {
        std::fprintf(stderr, "retrace: play: no logs to play\n");
        return 2;
    }
    if (std::string why; !start_video(why)) {
        std::fprintf(stderr,
                     "retrace: no display to open a window on (%s); to hear a log without one, "
                     "use retrace-tool vgm2wav\n",
                     why.c_str());
        return 1;
    }
    unsigned played = 0;
    int code = 0;
    try {
        Window window;
        AudioRing ring(kRingSamples);
        std::string why;
        std::unique_ptr<AudioOutput> audio = AudioOutput::open(ring, why, 2);
        if (!audio)
            std::fprintf(stderr, "retrace: no sound device (%s); playing silent\n", why.c_str());
        PlayRun run(std::move(logs), options, std::cerr);
        PlayerFrontEnd front_end(run, window, std::move(audio), ring);
        played = run.run();
        front_end.drain();
    } catch (const NoDisplay& e) {
        std::fprintf(stderr, "retrace: %s\n", e.what());
        code = 1;
    }
    SDL_Quit();
    if (code == 0 && played == 0) {
        std::fprintf(stderr, "retrace: play: none of the logs could be played\n");
        return 2;
    }
    return code;
}

}  // namespace host
