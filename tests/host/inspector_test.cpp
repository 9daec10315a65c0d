// The inspector: its panel against the machine's state at known moments, its scopes, its
// notes; the chip's voices against the mix; and that watching and muting change nothing
// but what is heard.
#include "host/run/inspector.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/module.h"
#include "data/module_format.h"
#include "host/io/errors.h"
#include "host/run/run.h"
#include "host/tools/recorder.h"
#include "host/view/chip_view.h"
#include "host/view/inks.h"
#include "host/view/panel.h"
#include "machine/opl2/synth.h"
#include "player/player.h"
#include "player/tables.h"
#include "scratch_dir.h"
#include "support/run_record.h"

namespace {

namespace fs = std::filesystem;
namespace opl2 = machine::opl2;

// Stops the run at the first retrace at or after a clock time, with what `look` makes of
// it then.
class LookAt final : public host::Sink {
public:
    LookAt(double seconds, std::function<void(const machine::ShownFrame&)> look)
        : at_(machine::seconds_to_cycles(seconds)), look_(std::move(look)) {}
    void on_retrace(const machine::ShownFrame& shown) override {
        if (done_ || shown.retrace_cycle() < at_) return;
        done_ = true;
        look_(shown);
    }
    bool done() const { return done_; }

private:
    machine::Cycles at_;
    std::function<void(const machine::ShownFrame&)> look_;
    bool done_ = false;
};

// The program run until Esc at `esc_seconds`, with these sinks.
void run_program(double esc_seconds, std::initializer_list<host::Sink*> sinks,
                 const std::function<void(host::Run&)>& prepare = {}) {
    host::Run run;
    for (host::Sink* sink : sinks) run.add(*sink);
    if (prepare) prepare(run);
    run.press_at(machine::seconds_to_cycles(esc_seconds), platform::keyboard::kEscape);
    run.set_deadline(machine::seconds_to_cycles(esc_seconds + 5));
    EXPECT_EQ(run.run().return_code, 0);
}

TEST(Inspector, ThePanelAtTwelveSecondsShowsThePlayersRowAndTheChipsNotes) {
    host::Inspector inspector;
    host::PanelState seen;
    player::PlayerState player{};
    std::uint64_t frame = 0;
    LookAt look(12.0, [&](const machine::ShownFrame& shown) {
        seen = inspector.state();
        player = player::state;
        frame = shown.number();
    });
    run_program(12.5, {&inspector, &look});
    ASSERT_TRUE(look.done());

    // The row lit is the one the player read last: the one before the row to come.
    const host::PlayerView& p = seen.player;
    ASSERT_TRUE(p.started);
    ASSERT_NE(player.row, 0) << "pick a moment inside a pattern";
    EXPECT_EQ(p.order_pos, player.order_pos);
    EXPECT_EQ(p.row, player.row - 1);
    EXPECT_EQ(p.played_channels, 4);
    const std::span<const std::uint8_t> module = data::embedded_module();
    const data::ModuleSettings settings = data::read_settings(module);
    EXPECT_EQ(p.pattern, module[data::kOrderListAt + p.order_pos]);
    // Each cell of the lit row as the module holds it, and the note of each that starts
    // one (with no bend after it) is the note its chip channel plays.
    int notes = 0;
    const host::PlayerView::Row& lit = p.rows[host::PlayerView::kRowsAround];
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t at = settings.pattern_data +
                               data::pattern_offset(p.pattern, settings.channel_count) +
                               data::kCellSize * (settings.channel_count * p.row + k);
        const host::PlayerView::Cell& cell = lit.cells[k];
        EXPECT_EQ(cell.note, module[at + data::kCellNote]) << "cell " << k;
        EXPECT_EQ(cell.instrument, module[at + data::kCellInstrument]) << "cell " << k;
        EXPECT_EQ(cell.param, module[at + data::kCellParam]) << "cell " << k;
        const std::uint8_t command = data::effect_command(cell.effect);
        if (cell.note == 0 || command == 3 || command == 4) continue;
        const unsigned channel = 3 - static_cast<unsigned>(k);
        const auto& r = seen.chip.registers;
        const auto fnum =
            static_cast<std::uint16_t>((r[0xB0 + channel] & 3) << 8 | r[0xA0 + channel]);
        const auto block = static_cast<std::uint8_t>(r[0xB0 + channel] >> 2 & 7);
        EXPECT_EQ(host::note_name(fnum, block).name, host::cell_text(cell).substr(0, 3))
            << "cell " << k;
        ++notes;
    }
    EXPECT_GT(notes, 0) << "no note starts on the row at 12 s";

    const host::MachineView& m = seen.machine;
    EXPECT_EQ(m.timer_divisor, settings.timer_divisor);
    EXPECT_NEAR(m.interrupts_per_second, 1'193'182.0 / settings.timer_divisor, 0.3);
    EXPECT_EQ(m.frame, frame);
    EXPECT_NEAR(machine::cycles_to_seconds(m.clock), 12.0, 1.0 / 70);
    // The program's pages: one shown, the other drawn.
    EXPECT_EQ(m.page_shown + m.page_drawn, 1);
    // Colour 0 is the picture's ground, DAC (63, 45, 63).
    EXPECT_EQ(m.palette[0], (host::Rgb8{255, 182, 255}));
    EXPECT_TRUE(seen.chip.have_voices);
}

// Shown for the first time deep into the run, the panel's interrupt rate is the run's from
// its first frame on: it was counted while hidden, not from the moment it was shown.
TEST(Inspector, ShownLateItsInterruptRateIsWholeFromItsFirstFrame) {
    // Every rate the panel shows in its first second, each set after the inspector's turn.
    class Rates final : public host::Sink {
    public:
        explicit Rates(const host::Inspector& inspector) : inspector_(inspector) {}
        void on_retrace(const machine::ShownFrame&) override {
            if (inspector_.shown() && rates.size() < 70)
                rates.push_back(inspector_.state().machine.interrupts_per_second);
        }
        std::vector<double> rates;

    private:
        const host::Inspector& inspector_;
    };
    host::Inspector inspector;
    inspector.set_shown(false);
    LookAt show(10.0, [&](const machine::ShownFrame&) { inspector.set_shown(true); });
    Rates rates(inspector);
    // Shown before the inspector's turn at a retrace, so that it draws that frame.
    run_program(11.5, {&show, &inspector, &rates});
    ASSERT_EQ(rates.rates.size(), 70U);
    const double rate = 1'193'182.0 / data::read_settings(data::embedded_module()).timer_divisor;
    for (std::size_t i = 0; i < rates.rates.size(); ++i)
        EXPECT_NEAR(rates.rates[i], rate, 0.3) << "frame " << i << " of the panel";
}

TEST(Inspector, TheRegistersWrittenInAFrameAreLitForThatFrameOnly) {
    host::ChipWatch watch;
    opl2::Synth synth;
    watch.on_write(0xA3, 0x57);
    watch.on_write(0xA3, 0x58);
    watch.end_frame(synth);
    EXPECT_EQ(watch.state().registers[0xA3], 0x58);
    EXPECT_TRUE(watch.state().written[0xA3]);
    EXPECT_FALSE(watch.state().written[0xA4]);
    watch.end_frame(synth);
    EXPECT_EQ(watch.state().registers[0xA3], 0x58);
    EXPECT_FALSE(watch.state().written[0xA3]);
}

TEST(Inspector, TheChipsNoteNamesAreTheTrackersForEveryNoteOfThePlayersTable) {
    for (std::uint8_t octave = 0; octave < 8; ++octave)
        for (std::uint8_t semitone = 0; semitone < 12; ++semitone) {
            const host::PlayerView::Cell cell{
                static_cast<std::uint8_t>(octave << 4 | (semitone + 1))};
            const host::NoteName note =
                host::note_name(player::detail::kSemitoneFnumbers[semitone], octave);
            EXPECT_EQ(note.name, host::cell_text(cell).substr(0, 3));
            EXPECT_LE(std::abs(note.cents), 50);
        }
    struct Case {
        std::uint16_t fnum;
        std::uint8_t block;
        const char* name;
        int cents;
    };
    // 440 Hz is F-number 580 in block 4 (580 x 49,716 / 2^16 = 439.99 Hz); a semitone up
    // is 2^(1/12) times it.
    for (const Case& c : {Case{580, 4, "A-4", 0}, Case{614, 4, "A#4", -1}, Case{580, 5, "A-5", 0},
                          Case{597, 4, "A-4", 50}, Case{0, 3, "---", 0}}) {
        const host::NoteName note = host::note_name(c.fnum, c.block);
        EXPECT_EQ(note.name, c.name) << c.fnum << "/" << int{c.block};
        EXPECT_EQ(note.cents, c.cents) << c.fnum << "/" << int{c.block};
    }
}

TEST(Inspector, AHeldNotesScopeStandsStill) {
    // Channel 0's carrier alone at F-number 512 in block 4: a period of 2^16 / 512 = 128
    // samples exactly. Two frames of different lengths, neither a whole number of periods,
    // draw the same scope.
    opl2::Synth synth;
    for (const auto& [reg, value] :
         std::initializer_list<std::pair<int, int>>{{0x20, 0x20},
                                                    {0x40, 0x3F},
                                                    {0x60, 0x00},
                                                    {0x23, 0x21},
                                                    {0x43, 0x00},
                                                    {0x63, 0xF0},
                                                    {0x83, 0x00},
                                                    {0xA0, 0x00},
                                                    {0xB0, 0x20 | 4 << 2 | 2}})
        synth.write_before_next_sample(static_cast<std::uint8_t>(reg),
                                       static_cast<std::uint8_t>(value));
    opl2::VoiceSamples voices;
    synth.set_voice_output(&voices);
    host::ChipWatch watch;
    watch.on_write(0xB0, 0x32);
    watch.on_write(0xA0, 0x00);
    std::vector<std::int16_t> out;
    std::vector<std::vector<std::uint8_t>> drawn;
    std::vector<std::vector<std::int16_t>> histories;
    for (const std::size_t frame : {4000u, 700u, 711u}) {
        out.resize(frame);
        synth.generate(out);
        watch.on_voices(voices);
        for (auto& voice : voices) voice.clear();
        host::IndexedImage image(host::kPanelWidth, 300);
        host::Canvas canvas(image);
        host::draw_channels(watch.state(), canvas, {0, 0, image.width, image.height});
        drawn.push_back(image.pixels);
        histories.emplace_back(watch.state().history[0].begin(), watch.state().history[0].end());
    }
    EXPECT_NE(histories[1], histories[2]);
    EXPECT_EQ(drawn[1], drawn[2]);
    // And it is a wave, not a line: its ink reaches across most of the row's height.
    const host::IndexedImage check = [&] {
        host::IndexedImage image(host::kPanelWidth, 300);
        image.pixels = drawn[2];
        return image;
    }();
    int top = 300, bottom = 0;
    for (int y = 0; y < 300 / 9; ++y)
        for (int x = 400; x < host::kPanelWidth; ++x)
            if (check.at(x, y) == host::ink::kScope) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GT(bottom - top, 20);
}

// What a test keeps of every access, as a digest.
class AccessDigest final : public machine::AccessObserver {
public:
    void on_access(const machine::Access& a) override {
        for (const std::uint64_t v :
             {a.cycle, std::uint64_t{static_cast<std::uint8_t>(a.kind)}, std::uint64_t{a.width},
              std::uint64_t{a.address}, std::uint64_t{a.value}})
            digest = (digest ^ v) * 0x100000001B3ull;
    }
    std::uint64_t digest = 0xCBF29CE484222325ull;
};

class FrameDigest final : public host::Sink {
public:
    void on_retrace(const machine::ShownFrame& shown) override {
        for (const std::uint8_t p : shown.frame().pixels) digest = (digest ^ p) * 0x100000001B3ull;
    }
    std::uint64_t digest = 0xCBF29CE484222325ull;
};

struct Watched {
    testing_support::RunRecord record;
    FrameDigest frames;
    AccessDigest accesses;
    machine::Cycles muted_from = 0, muted_to = 0;
};

// Channels 1 and 3 muted from frame 100 to frame 300, or not at all; with the inspector
// shown, or without one.
void watch_run(Watched& w, bool muting, bool inspecting) {
    testing_support::Watching watching(w.accesses);
    host::Inspector inspector;
    struct Muting final : host::Sink {
        host::Run* run = nullptr;
        Watched* watched = nullptr;
        void start(host::Run& r) override { run = &r; }
        void on_retrace(const machine::ShownFrame& shown) override {
            if (shown.number() == 100) {
                run->set_muted(0b101);
                watched->muted_from = shown.retrace_cycle();
            }
            if (shown.number() == 300) {
                run->set_muted(0);
                watched->muted_to = shown.retrace_cycle();
            }
        }
    } muting_sink;
    muting_sink.watched = &w;
    std::vector<host::Sink*> sinks = {&w.record, &w.frames, &watching};
    if (muting) sinks.push_back(&muting_sink);
    host::Run run;
    for (host::Sink* sink : sinks) run.add(*sink);
    if (inspecting) run.add(inspector);
    run.press_at(machine::seconds_to_cycles(6), platform::keyboard::kEscape);
    run.set_deadline(machine::seconds_to_cycles(11));
    ASSERT_EQ(run.run().return_code, 0);
}

TEST(Inspector, MutingChangesWhatIsHeardAndNothingElseAndWatchingChangesNothing) {
    Watched plain, muted, inspected;
    watch_run(plain, false, false);
    watch_run(muted, true, false);
    watch_run(inspected, false, true);
    for (const Watched* w : {&muted, &inspected}) {
        EXPECT_EQ(w->record.writes, plain.record.writes);  // and so the VGM
        EXPECT_EQ(w->frames.digest, plain.frames.digest);
        EXPECT_EQ(w->accesses.digest, plain.accesses.digest);  // and so the trace
        ASSERT_EQ(w->record.sound.size(), plain.record.sound.size());
    }
    EXPECT_EQ(inspected.record.sound, plain.record.sound);
    // Muted, the sound differs in the stretch muted only, and the chip went on meanwhile.
    // Sample k is made in cycles [288k, 288k + 288): the first made after the retrace
    // that muted is muted, and so on.
    const auto from = static_cast<std::ptrdiff_t>(muted.muted_from / machine::kCyclesPerSample);
    const auto to = static_cast<std::ptrdiff_t>(muted.muted_to / machine::kCyclesPerSample);
    ASSERT_LT(from, to);
    const auto& a = plain.record.sound;
    const auto& b = muted.record.sound;
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + from, b.begin()));
    EXPECT_FALSE(std::equal(a.begin() + from, a.begin() + to, b.begin() + from));
    // Channels 6-8 reach the mix a sample late; these are not among them.
    EXPECT_TRUE(std::equal(a.begin() + to, a.end(), b.begin() + to));
}

std::vector<short> read_wav(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    if (!sound) return {};
    std::vector<short> samples(static_cast<std::size_t>(info.frames));
    sf_read_short(sound, samples.data(), info.frames);
    sf_close(sound);
    return samples;
}

class InspectorRecording : public ScratchDirTest {};

TEST_F(InspectorRecording, TheChannelsOfARecordingAddUpToItsMixSampleForSample) {
    ASSERT_EQ(host::record(host::record_options(
                  {"--seconds", "3", "--wav", dir / "mix.wav", "--channels", dir / "channels"})),
              0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "channels"))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // The demo keeps rhythm mode off: no drums.
    std::vector<std::string> expected;
    for (int c = 1; c <= 9; ++c) expected.push_back("channel-" + std::to_string(c) + ".wav");
    EXPECT_EQ(names, expected);
    const std::vector<short> mix = read_wav(dir / "mix.wav");
    std::vector<std::vector<short>> channels;
    for (const std::string& name : expected) channels.push_back(read_wav(dir / "channels" / name));
    ASSERT_GT(mix.size(), 100'000u);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < mix.size(); ++i) {
        std::int32_t sum = 0;
        for (const auto& channel : channels) {
            ASSERT_EQ(channel.size(), mix.size());
            sum += channel[i];
        }
        if (opl2::Synth::dac_output(sum) != mix[i]) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    // The song plays the first four channels only.
    for (std::size_t c = 0; c < channels.size(); ++c)
        EXPECT_EQ(
            std::any_of(channels[c].begin(), channels[c].end(), [](short s) { return s != 0; }),
            c < 4)
            << "channel " << c + 1;
}

// A PNG as RGB rows.
std::vector<unsigned char> read_rgb(const fs::path& path, png_uint_32& width, png_uint_32& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return rgb;
}

TEST_F(InspectorRecording, AnInspectedScreenshotIsThePictureWithThePanelBesideIt) {
    ASSERT_EQ(host::record(host::record_options({"--seconds", "3", "--inspect", "--screenshot",
                                                 "2:" + (dir / "in.png").string()})),
              0);
    ASSERT_EQ(host::record(host::record_options(
                  {"--seconds", "3", "--screenshot", "2:" + (dir / "plain.png").string()})),
              0);
    png_uint_32 w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const auto inspected = read_rgb(dir / "in.png", w1, h1);
    const auto plain = read_rgb(dir / "plain.png", w2, h2);
    ASSERT_EQ(w1, 3200u);
    ASSERT_EQ(h1, 1200u);
    ASSERT_EQ(w2, 1600u);
    for (std::size_t y = 0; y < 1200; ++y)
        ASSERT_TRUE(std::equal(plain.begin() + static_cast<std::ptrdiff_t>(y * 1600 * 3),
                               plain.begin() + static_cast<std::ptrdiff_t>((y + 1) * 1600 * 3),
                               inspected.begin() + static_cast<std::ptrdiff_t>(y * 3200 * 3)))
            << "row " << y;
    // The panel's ground is its own ink.
    const host::Rgb8 ground = host::kInkColours[0];
    const std::size_t corner = (1199 * 3200 + 3199) * 3;
    EXPECT_EQ((host::Rgb8{inspected[corner], inspected[corner + 1], inspected[corner + 2]}),
              ground);
}

TEST_F(InspectorRecording, InspectWithoutAPictureOrWithAnotherScaleIsBadUsage) {
    const auto refused = [&](const std::vector<std::string>& words) {
        EXPECT_THROW(host::record(host::record_options(words)), host::UsageError);
        EXPECT_TRUE(fs::is_empty(dir));
    };
    refused({"--seconds", "1", "--inspect", "--wav", dir / "a.wav"});
    refused({"--seconds", "1", "--inspect", "--frames", dir / "f", "--frames-scale", "5x6"});
}

}  // namespace
