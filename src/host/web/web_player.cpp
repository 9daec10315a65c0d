// The page's player: the YM3812 logs the page is given (dropped, chosen, or named in its
// address) played by the command line's own player (host/play/play_run.h), a run whose
// sink is the page's picture and sound and whose pacing is the worklet's queue, as the
// window's player is a run whose sink and pacing are the window's. The logs are files in
// the module's memory under the names the page knows them by, so that every line said of
// them is the command line's. Its picture is retrace play's, drawn when its moment's
// sound is heard, from the chip's state kept for that moment. The page fetches this module
// only when it is first given a log.
#include <emscripten.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "host/io/errors.h"
#include "host/play/log_file.h"
#include "host/play/log_player.h"
#include "host/play/play_run.h"
#include "host/play/play_watch.h"
#include "host/view/canvas.h"
#include "host/view/chip_view.h"
#include "host/view/inks.h"
#include "host/view/player_view.h"
#include "host/web/page_image.h"
#include "host/web/page_pacing.h"
#include "machine/opl2/voices.h"

namespace host {

namespace {

// clang-format off
// The picture's moment kept in `slot`, due when the sound heard reaches clock time
// `seconds`; or, at a negative time, to be drawn now: the run stands still.
EM_JS(void, page_show_moment, (int slot, double seconds), {
    Module.page.showMoment(slot, seconds);
});
// The next command the page has queued, its value put at `value`; -1 when there is none.
EM_JS(int, page_take_command, (double* value), {
    const command = Module.page.takeCommand();
    if (!command) return -1;
    HEAPF64[value >> 3] = command.value ?? 0;
    return command.code;
});
// The chip's channels the page wants left unheard (bit c: channel c).
EM_JS(int, page_muted, (), { return Module.page.muted(); });
// A line the player says of a log: why it cannot be played, or a warning.
EM_JS(void, page_say, (const char* line), { Module.page.say(UTF8ToString(line)); });
// The log playing: its place in the list and its name.
EM_JS(void, page_begun, (int index, int count, const char* name), {
    Module.page.begun(index, count, UTF8ToString(name));
});
// clang-format on

// What the page's commands are, as page.js numbers them.
enum Command { kSeek = 0, kNext = 1, kPrevious = 2, kRestart = 3, kForever = 4 };

// Each line written to it goes to the page.
class PageLines final : public std::streambuf {
    int overflow(int c) override {
        if (c == '\n') {
            page_say(line_.c_str());
            line_.clear();
        } else if (c != traits_type::eof()) {
            line_ += static_cast<char>(c);
        }
        return c;
    }
    std::string line_;
};

// The picture's moments the page keeps (as many as it keeps of the demo's frames).
struct Moment {
    PlayerInfo info;
    ChipState chip;
};
constexpr std::size_t kKeptMoments = 16;

std::vector<std::filesystem::path> g_logs;
std::unique_ptr<std::array<Moment, kKeptMoments>> g_moments =
    std::make_unique<std::array<Moment, kKeptMoments>>();
std::unique_ptr<IndexedImage> g_image;
std::vector<std::uint32_t> g_pixels;
const Palette g_palette = panel_palette({});

class PagePlayer final : public PlaySink, public Pacing, PageSound {
public:
    explicit PagePlayer(PlayRun& run) : PageSound(2), run_(run), watch_(run) {
        run_.add(*this);
        run_.set_pacing(this);
    }

    // The last of the sound, once the run is over.
    using PageSound::post;

private:
    void on_log(const PlayRun& run) override {
        watch_.begun(run);
        const PlayerInfo info = watch_.info(run);
        page_begun(static_cast<int>(info.index), static_cast<int>(info.count), info.file.c_str());
    }

    // Left-right frames, a log of one chip the same on both sides.
    void on_samples(std::span<const std::int16_t> frames) override { take(frames, clock()); }

    void on_frame(const PlayRun& run) override {
        watch_.frame(run);
        page_show_moment(keep(), clock());
    }

    double clock() const { return static_cast<double>(run_.frames_played()) / kChipRate; }

    // This moment's picture, kept for the page; the oldest's slot.
    int keep() {
        const std::size_t slot = kept_++ % kKeptMoments;
        Moment& moment = (*g_moments)[slot];
        moment.info = watch_.info(run_);
        moment.chip = watch_.chip();
        return static_cast<int>(slot);
    }

    void pace() override {
        follow_page();
        if (run_.halted()) return;
        pacer_.pace(*this, clock());
        if (turn_due()) sleep(0.0);
    }

    void wait_halted() override {
        emscripten_sleep(kHeldWakeMs);
        follow_page();
    }

    // The page's commands, mutes and hold, as the window's keys are taken.
    void follow_page() {
        bool changed = false;
        double value = 0.0;
        for (int command; (command = page_take_command(&value)) >= 0; changed = true) {
            switch (command) {
                case kSeek: run_.seek_by(value); break;
                case kNext: run_.next(); break;
                case kPrevious: run_.previous(); break;
                case kRestart: run_.restart(); break;
                case kForever: run_.set_forever(value != 0.0); break;
                default: break;
            }
        }
        if (const auto muted = static_cast<std::uint16_t>(page_muted()); muted != muted_) {
            muted_ = muted;
            watch_.set_muted(muted);
            run_.set_heard(machine::opl2::kAllVoices & ~machine::opl2::voices_of_channels(muted));
            changed = true;
        }
        const int hold = page_hold();
        if (hold == kStop) run_.stop();
        const bool held = hold == kHeld;
        if (held != run_.halted()) {
            // The clock's pace starts afresh rather than racing through the time held.
            if (!held) pacer_.restart();
            run_.set_halted(held);
            changed = true;
        }
        // Standing still, no moment comes to show a key's effect: it is shown now.
        if (changed && run_.halted()) page_show_moment(keep(), -1.0);
    }

    PlayRun& run_;
    Pacer pacer_;
    PlayWatch watch_;
    std::uint16_t muted_ = 0;  // bit c: chip channel c
    std::size_t kept_ = 0;
};

}  // namespace

}  // namespace host

extern "C" {

// Whether the log in the file at `path` can be played: one that cannot says why, as the
// player says it when its turn comes.
EMSCRIPTEN_KEEPALIVE int retrace_check_log(const char* path) {
    std::ostream warnings(nullptr);  // said again when it plays
    try {
        host::open_log(path, warnings);
        return 1;
    } catch (const host::UsageError& e) {
        host::page_say(e.what());
    } catch (const host::HostError& e) {
        host::page_say(e.what());
    }
    return 0;
}

// A log for the next play, a file the page has put in the module's files.
EMSCRIPTEN_KEEPALIVE void retrace_add_log(const char* path) { host::g_logs.emplace_back(path); }

// Plays the logs added, with the command line's loops and fade, until the list ends or the
// page stops it; returns how many could be played (0: none, each having said why).
EMSCRIPTEN_KEEPALIVE int retrace_play() {
    host::PageLines lines;
    std::ostream errors(&lines);
    host::PlayRun run(std::move(host::g_logs), {}, errors);
    host::g_logs.clear();
    host::PagePlayer player(run);
    const unsigned played = run.run();
    player.post();  // the last of the sound
    return static_cast<int>(played);
}

// The picture of the moment kept in `slot` for an area of `width` x `height` pixels,
// described by four numbers: where its RGBA bytes are, its width and height, and the whole
// number the page scales it by, pixelated, to fill the area; nullptr for a slot that is none.
EMSCRIPTEN_KEEPALIVE const std::uintptr_t* retrace_draw_moment(int slot, int width, int height) {
    using namespace host;
    static std::uintptr_t described[4];
    if (slot < 0 || static_cast<std::size_t>(slot) >= kKeptMoments || width < 1 || height < 1)
        return nullptr;
    const Moment& moment = (*g_moments)[static_cast<std::size_t>(slot)];
    const auto [w, h, scale] = player_image_size(width, height);
    if (!g_image || g_image->width != w || g_image->height != h)
        g_image = std::make_unique<IndexedImage>(w, h);
    draw_player(moment.info, moment.chip, *g_image);
    g_pixels.resize(g_image->pixels.size());
    draw_scaled(*g_image, canvas_order(g_palette), 1, g_pixels.data(), std::ptrdiff_t{w} * 4, w, h);
    described[0] = reinterpret_cast<std::uintptr_t>(g_pixels.data());
    described[1] = static_cast<std::uintptr_t>(w);
    described[2] = static_cast<std::uintptr_t>(h);
    described[3] = static_cast<std::uintptr_t>(scale);
    return described;
}

// The picture last drawn, as the window's F12 saves it: an image of palette indices,
// described by five numbers: where its pixels are, its width and height, where the
// palette's 8-bit RGB colours are and how many its pixels use.
EMSCRIPTEN_KEEPALIVE const std::uintptr_t* retrace_player_image() {
    using namespace host;
    return g_image ? describe_image(*g_image, g_palette, ink::kCount) : nullptr;
}

// The chip's own rate, which the page's audio runs at.
EMSCRIPTEN_KEEPALIVE int retrace_player_sample_rate() { return machine::kSampleRate; }

}  // extern "C"
