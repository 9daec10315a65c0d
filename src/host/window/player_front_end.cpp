#include "host/window/player_front_end.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "host/formats/png_writer.h"
#include "host/io/errors.h"
#include "host/play/play_run.h"
#include "host/play/playlist.h"
#include "host/run/pacing.h"
#include "host/window/audio_ring.h"
#include "host/window/device_pacing.h"
#include "host/window/screenshot.h"
#include "host/window/sdl_audio.h"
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
// sound's two sides drawn over the last 20 ms.
class PlayerFrontEnd final : public PlaySink, public Pacing, DevicePacing {
public:
    PlayerFrontEnd(PlayRun& run, Window& window, std::unique_ptr<AudioOutput> audio,
                   AudioRing& ring)
        : DevicePacing(std::move(audio), ring, 2), run_(run), window_(window) {
        run_.add(*this);
        run_.set_pacing(this);
        frame_->colours[0] = {0, 0, 0};
        frame_->colours[1] = {20, 20, 28};
        frame_->colours[2] = {16, 56, 63};
        frame_->colours[3] = {63, 48, 16};
    }

    // Lets what is queued play out, as a player does when its list ends.
    void drain() {
        if (!sound_started()) return;
        const double until = host_seconds() + kDrainSeconds;
        while (ring().size() > 0 && sound_playing() && host_seconds() < until) sleep(0.01);
    }

private:
    void on_log(const PlayRun& run) override {
        const Gd3Tag& tag = run.log().log->tag();
        title_ = tag.title.empty() ? run.path().filename().string() : tag.title;
        if (!tag.game.empty()) title_ += " - " + tag.game;
    }

    void on_samples(std::span<const std::int16_t> frames) override {
        if (has_sound()) ring().push(frames);
        const std::size_t keep = std::min(frames.size(), recent_.size());
        std::copy(recent_.begin() + static_cast<std::ptrdiff_t>(keep), recent_.end(),
                  recent_.begin());
        std::copy(frames.end() - static_cast<std::ptrdiff_t>(keep), frames.end(),
                  recent_.end() - static_cast<std::ptrdiff_t>(keep));
    }

    void on_frame(const PlayRun& run) override {
        draw(run);
        window_.present(*frame_);
        show_title(run);
    }

    // The last 20 ms of each side, left above right, and how far the log has come.
    void draw(const PlayRun& run) {
        using machine::Frame;
        std::fill(frame_->pixels.begin(), frame_->pixels.end(), std::uint8_t{0});
        const std::size_t frames = recent_.size() / 2;
        for (int side = 0; side < 2; ++side) {
            const int middle = 50 + side * 90;
            for (int x = 0; x < Frame::kWidth; ++x) frame_->pixels[middle * Frame::kWidth + x] = 1;
            for (int x = 0; x < Frame::kWidth; ++x) {
                const std::size_t i = static_cast<std::size_t>(x) * frames / Frame::kWidth;
                const int y = middle - recent_[2 * i + static_cast<std::size_t>(side)] * 40 / 32768;
                frame_->pixels[static_cast<std::size_t>(y * Frame::kWidth + x)] = 2;
            }
        }
        const std::optional<std::uint64_t> length = run.player().length();
        const int done = length && *length > 0
                             ? static_cast<int>(run.player().position() * Frame::kWidth / *length)
                             : Frame::kWidth;
        for (int y = 192; y < 196; ++y)
            for (int x = 0; x < done; ++x)
                frame_->pixels[static_cast<std::size_t>(y * Frame::kWidth + x)] = 3;
    }

    void show_title(const PlayRun& run) {
        const std::optional<std::uint64_t> length = run.player().length();
        std::string title = "retrace play: " + title_ + " (" + clock_text(run.player().position()) +
                            (length ? " / " + clock_text(*length) : " / looping") + ")";
        if (run.halted()) title += " (paused)";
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
        if (event.type != SDL_KEYDOWN) return;
        const SDL_Keysym key = event.key.keysym;
        const double step = (key.mod & KMOD_SHIFT) != 0 ? 30.0 : 5.0;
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
        show_title(run_);
    }

    void take_screenshot() {
        try {
            save_screenshot(encode_png(*frame_, kScreenshotShape), ".");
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
    std::unique_ptr<machine::Frame> frame_ = std::make_unique<machine::Frame>();
    std::vector<std::int16_t> recent_ = std::vector<std::int16_t>(2 * kChipRate / 50);
    std::string title_;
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
