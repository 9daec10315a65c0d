// The window front end's parts that need no window: the sound ring between the threads,
// SDL's keys, the picture's scaling in the window, the screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "host/formats/png_writer.h"
#include "host/io/output_file.h"
#include "host/run/keys.h"
#include "host/view/colour.h"
#include "host/view/picture_layout.h"
#include "host/window/audio_ring.h"
#include "host/window/screenshot.h"
#include "host/window/sdl_keys.h"
#include "support/window_picture.h"

namespace {

// The sound ring.

TEST(AudioRing, HandsOverSamplesInOrderAcrossTheWrap) {
    // Five samples do not divide eight places, so the blocks start at a different place each
    // round; the second already runs over the end, through places 5, 6, 7, 0, 1.
    host::AudioRing ring(8);
    std::int16_t out[8];
    std::int16_t next_in = 0, next_out = 0;
    for (int round = 0; round < 20; ++round) {  // 20 x 5 samples go around 8 places
        std::int16_t in[5];
        for (auto& s : in) s = next_in++;
        ASSERT_EQ(ring.push(in), 5u);
        ASSERT_EQ(ring.size(), 5u);
        // The buffer has room for eight but only five are waiting: pop returns how many it gave,
        // and the rest of out is not to be read.
        ASSERT_EQ(ring.pop(out), 5u);
        for (int i = 0; i < 5; ++i) ASSERT_EQ(out[i], next_out++);
    }
}

TEST(AudioRing, FullTakesNoMoreAndEmptyGivesNothing) {
    host::AudioRing ring(6);  // rounded up to 8
    EXPECT_EQ(ring.capacity(), 8u);
    const std::vector<std::int16_t> ten(10, 7);
    // A push that does not fit whole is taken in part: eight of the ten go in, and the return
    // value is how the caller learns that two did not.
    EXPECT_EQ(ring.push(ten), 8u);
    EXPECT_EQ(ring.push(ten), 0u);
    std::int16_t out[10];
    EXPECT_EQ(ring.pop(out), 8u);
    EXPECT_EQ(ring.pop(out), 0u);
}

TEST(AudioRing, TwoThreadsLoseAndReorderNothing) {
    host::AudioRing ring(64);
    constexpr int kCount = 200'000;
    std::thread consumer([&] {
        std::int16_t out[17];
        int expected = 0;
        while (expected < kCount) {
            const std::size_t n = ring.pop(out);
            // Nothing to take, or no room: a moment's sleep, so that on a loaded core the
            // other thread does not wait out this one's time slice at every turn.
            if (n == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
            for (std::size_t i = 0; i < n; ++i, ++expected)
                if (out[i] != static_cast<std::int16_t>(expected)) {
                    ADD_FAILURE() << "sample " << expected << " came as " << out[i];
                    return;
                }
        }
    });
    int sent = 0;
    while (sent < kCount) {
        std::int16_t block[13];
        const int n = std::min(13, kCount - sent);
        for (int i = 0; i < n; ++i) block[i] = static_cast<std::int16_t>(sent + i);
        const std::size_t pushed =
            ring.push(std::span<const std::int16_t>(block, static_cast<std::size_t>(n)));
        if (pushed == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
        sent += static_cast<int>(pushed);
    }
    consumer.join();
}

// Keys.

TEST(Keys, MainBlockKeysGiveTheirSetOneCodes) {
    // Named by SDL, whose scancodes are the keyboard page's usages that the table is keyed by.
    // clang-format off
    const std::pair<SDL_Scancode, int> cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},      {SDL_SCANCODE_9, 0x0A},
        {SDL_SCANCODE_0, 0x0B},      {SDL_SCANCODE_MINUS, 0x0C},  {SDL_SCANCODE_EQUALS, 0x0D},
        {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_P, 0x19},      {SDL_SCANCODE_LEFTBRACKET, 0x1A},
        {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_LCTRL, 0x1D},  {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_L, 0x26},
        {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
        {SDL_SCANCODE_GRAVE, 0x29},  {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
        {SDL_SCANCODE_Z, 0x2C},      {SDL_SCANCODE_M, 0x32},      {SDL_SCANCODE_COMMA, 0x33},
        {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},  {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_LALT, 0x38},   {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_CAPSLOCK, 0x3A},
        // Outside the main block: no code.
        {SDL_SCANCODE_F1, 0}, {SDL_SCANCODE_UP, 0}, {SDL_SCANCODE_KP_ENTER, 0}, {SDL_SCANCODE_UNKNOWN, 0},
        {SDL_SCANCODE_RCTRL, 0}, {SDL_SCANCODE_RGUI, 0}, {SDL_SCANCODE_AUDIOMUTE, 0},
    };
    // clang-format on
    for (const auto& [key, code] : cases)
        EXPECT_EQ(host::set1_code(static_cast<std::uint16_t>(key)), code) << "scancode " << key;
}

TEST(Keys, KeyEventsGivePressAndReleaseCodesAndHostRepeatsNone) {
    struct Case {
        Uint32 type;
        SDL_Scancode key;
        Uint8 repeat;
        int code;
    };
    // A release is the press code with bit 7 set: 0x39 becomes 0xB9. A code of 0 means that
    // nothing is sent, and it must stay 0 on release too: setting the bit for F1 would give a
    // stray 0x80.
    const Case cases[] = {
        {SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 0, 0x01},
        {SDL_KEYUP, SDL_SCANCODE_ESCAPE, 0, 0x81},
        {SDL_KEYDOWN, SDL_SCANCODE_SPACE, 0, 0x39},
        {SDL_KEYUP, SDL_SCANCODE_SPACE, 0, 0xB9},
        // A held key: the host's auto-repeat would queue codes faster than they are
        // handed over, and hold back every later key, Esc included.
        {SDL_KEYDOWN, SDL_SCANCODE_SPACE, 1, 0},
        {SDL_KEYDOWN, SDL_SCANCODE_F1, 0, 0},
        {SDL_KEYUP, SDL_SCANCODE_F1, 0, 0},
    };
    for (const Case& c : cases) {
        // Zeroed first, so the fields that the test does not set have known values.
        SDL_KeyboardEvent event{};
        event.type = c.type;
        event.state = c.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.repeat = c.repeat;
        event.keysym.scancode = c.key;
        EXPECT_EQ(host::port_code(event), c.code)
            << "scancode " << c.key << (c.type == SDL_KEYDOWN ? " down" : " up")
            << (c.repeat ? ", repeated" : "");
    }
}

// The picture in the window.

// A frame with an edge between nearly every two pixels, in 16 far-apart colours.
std::unique_ptr<machine::Frame> busy_frame() {
    auto frame = std::make_unique<machine::Frame>();
    for (int y = 0; y < machine::Frame::kHeight; ++y)
        for (int x = 0; x < machine::Frame::kWidth; ++x)
            frame->pixels[static_cast<std::size_t>(y * machine::Frame::kWidth + x)] =
                static_cast<std::uint8_t>((x * 7 + y * 3 + (x * y) % 5) & 15);
    // The components stay within the DAC's six bits, 0 to 63: red rises to 60, green falls from 63
    // to 3, and blue jumps between 63 for odd entries and at most 28 for even ones.
    for (unsigned i = 0; i < 16; ++i)
        frame->colours[i] = {static_cast<std::uint8_t>(i * 4),
                             static_cast<std::uint8_t>(63 - i * 4),
                             static_cast<std::uint8_t>(i % 2 ? 63 : i * 2)};
    return frame;
}

reference::FramePicture as_shown(const machine::Frame& frame) {
    reference::FramePicture picture;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        // Colours go through the host's own widening from six to eight bits, so a difference found
        // later comes from the scaling and not from the palette.
        const host::Rgb8 c = host::widen_dac(frame.colours[frame.pixels[i] & 15]);
        picture[i] = {c.r, c.g, c.b};
    }
    return picture;
}

TEST(PictureScaler, ShowsThePictureAsTheFilterOfTheWholeNumberScaledFrameDoes) {
    const auto frame = busy_frame();
    // Sizes of the window: the first, an odd one, whole scales, smaller than the frame.
    struct Case {
        int window_w, window_h;
        int tolerance;  // in levels of 255
    };
    const Case cases[] = {
        // Its weights are 1/256ths and it rounds after each axis: a level or two from
        // the exact filter where pixels meet.
        {960, 720, 2},
        {1111, 777, 2},
        {1920, 1080, 2},
        {320, 240, 2},
        {170, 130, 2},
        // A whole scale, 5 x 6: nothing to blend, so exactly the frame's pixels.
        {1600, 1200, 0},
    };
    for (const Case& c : cases) {
        const host::PictureLayout l = host::layout_picture(c.window_w, c.window_h);
        host::PictureScaler scaler(l);
        // Checked with ASSERT because the loops below index both pictures by the layout's size.
        ASSERT_EQ(scaler.width(), l.width);
        ASSERT_EQ(scaler.height(), l.height);
        // Written with a pitch wider than a row: what lies between stays untouched.
        const int pitch = l.width + 3;
        // The fill is a marker: three extra pixels at the end of each row must still hold it after
        // scaling.
        std::vector<std::uint32_t> out(static_cast<std::size_t>(pitch * l.height), 0x12345678u);
        // The scaler takes its pitch in bytes, while this test counts it in pixels of four bytes.
        scaler.scale(*frame, out.data(), pitch * 4);
        const std::vector<reference::Rgb> expected =
            reference::window_picture(as_shown(*frame), c.window_w, c.window_h);
        int worst = 0;
        for (int y = 0; y < l.height; ++y) {
            for (int x = 0; x < l.width; ++x) {
                const std::uint32_t got = out[static_cast<std::size_t>(y * pitch + x)];
                // The expected picture covers the whole window, borders included, so the scaler's
                // pixel (0, 0) is compared with the one at (l.x, l.y).
                const reference::Rgb e =
                    expected[static_cast<std::size_t>((l.y + y) * c.window_w + l.x + x)];
                // Pixels are packed with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
                // 7; the top byte is not compared. One channel of one pixel is enough to set the
                // worst error.
                worst = std::max({worst, std::abs(static_cast<int>(got >> 16 & 255) - e.r),
                                  std::abs(static_cast<int>(got >> 8 & 255) - e.g),
                                  std::abs(static_cast<int>(got & 255) - e.b)});
            }
            for (int x = l.width; x < pitch; ++x)
                ASSERT_EQ(out[static_cast<std::size_t>(y * pitch + x)], 0x12345678u);
        }
        EXPECT_LE(worst, c.tolerance) << c.window_w << " x " << c.window_h;
    }
}

// Screenshots.

namespace fs = std::filesystem;

class Screenshots : public ::testing::Test {
protected:
    Screenshots() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep tests that run at the same time out of each
        // other's directories.
        dir = fs::temp_directory_path() /
              ("retrace-screenshots-" + std::to_string(::getpid()) + "-" + test->name());
        // Process ids are reused, so a directory left by a run that was cut off could have this
        // name; its files would change which numbers are free.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Screenshots() override { fs::remove_all(dir); }

    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir))
            found.push_back(entry.path().filename());
        // Directory iteration has no set order; sorting lets the tests compare against a fixed
        // list.
        std::sort(found.begin(), found.end());
        return found;
    }
    static std::string read_all(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir;
};

TEST_F(Screenshots, TakeTheFirstFreeNumberAndReplaceNothing) {
    const auto frame = busy_frame();
    // The recorder's screenshot of the frame, which the window saves byte for byte.
    const std::vector<unsigned char> png = host::encode_png(*frame, host::kScreenshotShape);
    std::ofstream(dir / "retrace-0001.png") << "someone's";
    fs::create_symlink("nowhere", dir / "retrace-0003.png");  // taken, though it leads nowhere
    EXPECT_EQ(host::save_screenshot(png, dir), dir / "retrace-0002.png");
    EXPECT_EQ(host::save_screenshot(png, dir), dir / "retrace-0004.png");
    EXPECT_EQ(names(), (std::vector<std::string>{"retrace-0001.png", "retrace-0002.png",
                                                 "retrace-0003.png", "retrace-0004.png"}));
    EXPECT_EQ(read_all(dir / "retrace-0001.png"), "someone's");
    EXPECT_TRUE(fs::is_symlink(dir / "retrace-0003.png"));
    EXPECT_EQ(read_all(dir / "retrace-0002.png"), std::string(png.begin(), png.end()));
}

TEST_F(Screenshots, AFailedSaveLeavesNothing) {
    const auto frame = busy_frame();
    EXPECT_THROW(
        host::save_screenshot(host::encode_png(*frame, host::kScreenshotShape), dir / "missing"),
        host::HostError);
    EXPECT_TRUE(names().empty());
}

TEST_F(Screenshots, ANameTakenWhileTheFileIsWrittenIsLeftAsItIs) {
    // The output is opened before the other file appears, so a check for the name at this point
    // would find it free. The decision has to fall at the commit.
    host::OutputFile file(dir / "shot.png");
    file.write(std::string_view("ours"));
    std::ofstream(dir / "shot.png") << "theirs";  // appears before ours is put in place
    EXPECT_FALSE(file.commit_if_new());
    EXPECT_EQ(read_all(dir / "shot.png"), "theirs");
    // Only one entry, although file is still in scope: the refused commit has left no temporary
    // file beside the other's.
    EXPECT_EQ(names(), std::vector<std::string>{"shot.png"});

    // The same steps with nobody taking the name: the commit reports true and the contents are in
    // place.
    host::OutputFile second(dir / "other.png");
    second.write(std::string_view("ours"));
    EXPECT_TRUE(second.commit_if_new());
    EXPECT_EQ(read_all(dir / "other.png"), "ours");
    EXPECT_EQ(names(), (std::vector<std::string>{"other.png", "shot.png"}));
}

}  // namespace
