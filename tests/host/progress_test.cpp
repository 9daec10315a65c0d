// The progress line and the list of files written: their words, and when the line is
// drawn, on a clock the test turns by hand.
#include "host/io/progress.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "scratch_dir.h"

namespace {

struct LineCase {
    const char* what;
    double done, total, elapsed;
    const char* line;
};

TEST(ProgressLine, SaysHowFarHowFastAndHowLongIsLeft) {
    const LineCase cases[] = {
        {"recording", 12.3, 70.4, 0.1,
         "recording: 12.3 of 70.4 s (17%), 123x real time, 0:01 left"},
        {"recording", 30.0, 600.0, 4.0,
         "recording: 30.0 of 600.0 s (5%), 7.5x real time, 1:16 left"},
        // Slower than real time, and over an hour to go.
        {"recording", 10.0, 7210.0, 20.0,
         "recording: 10.0 of 7210.0 s (0%), 0.5x real time, 4:00:00 left"},
        // A shut-down that runs past the expected length stays at the end.
        {"recording", 71.0, 70.4, 0.5,
         "recording: 71.0 of 70.4 s (100%), 142x real time, 0:00 left"},
        // Nothing done yet: no speed to tell.
        {"recording", 0.0, 10.0, 0.6, "recording: 0.0 of 10.0 s (0%)"},
        // A length not known beforehand: how far and how fast only.
        {"rendering", 5.0, 0.0, 2.0, "rendering: 5.0 s, 2.5x real time"},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(host::Progress::line(c.what, c.done, c.total, c.elapsed), c.line)
            << c.done << " of " << c.total << " after " << c.elapsed;
}

// What the line writes to its stream, on a clock that moves only when told.
class ProgressDrawing : public testing::Test {
protected:
    void SetUp() override { out = std::tmpfile(); }
    void TearDown() override { std::fclose(out); }
    std::string written() {
        std::fflush(out);
        std::rewind(out);
        std::string text;
        for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
        return text;
    }

    std::FILE* out = nullptr;
    double now = 1000.0;
    host::Progress::Clock clock = [this] { return now; };
};

TEST_F(ProgressDrawing, AShortRunShowsNothing) {
    {
        host::Progress progress(out, "recording", 10.0, clock);
        for (double t = 0.0; t <= 10.0; t += 1.0) {
            now += 0.04;
            progress.at(t);
        }
    }
    EXPECT_EQ(written(), "");
}

TEST_F(ProgressDrawing, ALongRunRedrawsInPlaceAtMostFourTimesASecondAndClearsAtTheEnd) {
    {
        host::Progress progress(out, "recording", 100.0, clock);
        now += 0.5;
        progress.at(25.0);  // drawn: the first half second has gone
        now += 0.125;
        progress.at(30.0);  // too soon after it
        now += 0.125;
        progress.at(40.0);  // a quarter of a second after the first
    }
    EXPECT_EQ(written(),
              "\rrecording: 25.0 of 100.0 s (25%), 50x real time, 0:02 left\x1b[K"
              "\rrecording: 40.0 of 100.0 s (40%), 53x real time, 0:02 left\x1b[K"
              "\r\x1b[K");
}

TEST_F(ProgressDrawing, ClearedLineComesBackOnTheNextDraw) {
    host::Progress progress(out, "rendering", 0.0, clock);
    now += 1.0;
    progress.at(10.0);
    progress.clear();
    progress.clear();  // once is enough
    now += 1.0;
    progress.at(20.0);
    EXPECT_EQ(written(),
              "\rrendering: 10.0 s, 10x real time\x1b[K\r\x1b[K"
              "\rrendering: 20.0 s, 10x real time\x1b[K");
}

TEST_F(ProgressDrawing, NoStreamNoLine) {
    host::Progress progress(nullptr, "recording", 10.0, clock);
    now += 5.0;
    progress.at(5.0);
    progress.clear();
    EXPECT_EQ(written(), "");
}

using WrittenLine = ScratchDirTest;

TEST_F(WrittenLine, NamesEachOutputWithItsSize) {
    std::ofstream(dir / "a.wav") << std::string(6'734'000, 'x');
    std::ofstream(dir / "small.txt") << "abc";
    std::filesystem::create_directory(dir / "frames");
    for (const char* name : {"frame-000000.png", "frame-000001.png", "frames.tsv"})
        std::ofstream(dir / "frames" / name) << std::string(500, 'x');
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    EXPECT_EQ(host::written_line(dir / "a.wav"), "wrote " + (dir / "a.wav").string() + " (6.7 MB)");
    EXPECT_EQ(host::written_line(dir / "small.txt"),
              "wrote " + (dir / "small.txt").string() + " (3 bytes)");
    EXPECT_EQ(host::written_line(dir / "frames"),
              "wrote " + (dir / "frames").string() + "/ (3 files, 1.5 kB)");
    EXPECT_EQ(host::written_line(dir / "fifo"), "wrote " + (dir / "fifo").string());
    EXPECT_EQ(host::written_line("-"), "wrote standard output");
}

}  // namespace
