// retrace-tool record as a whole: what it writes, that it writes the same every time, and
// how it fails.
#include "host/tools/recorder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "data/module.h"
#include "host/formats/vgm_writer.h"
#include "host/io/errors.h"
#include "host/outputs/frame_directory.h"
#include "support/run_record.h"

namespace {

namespace fs = std::filesystem;

// Runs host::record into a fresh directory for each test and judges it by what is left there: the
// bytes of the files, the names in the directory, and the return value or exception. A finished
// recording returns 0, a request that cannot be honoured throws UsageError, and trouble with the
// machine around it throws HostError. The small readers below turn outputs into bytes, numbers and
// lines, and a headless run of the same program supplies the clock time and chip writes to compare
// with.
std::vector<unsigned char> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Little-endian, low byte first: 34 C2 00 00 reads as 0xC234, or 49,716. at() throws on a file
// that is too short, so a truncated output fails the test instead of being read past its end.
std::uint32_t u32(const std::vector<unsigned char>& v, std::size_t at) {
    return v.at(at) | v.at(at + 1) << 8 | v.at(at + 2) << 16 | std::uint32_t{v.at(at + 3)} << 24;
}

// A file that cannot be opened gives no lines, so callers assert the count before they index.
std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// retrace-tool record with these words after it.
int record(const std::vector<std::string>& words) {
    return host::record(host::record_options(words));
}

// The process id and test name in the path keep tests apart when several processes run them at
// once.
class Recorder : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("retrace-recorder-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run never reaches TearDown, and a later process may get the same id, so
        // leftovers go first.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<std::string> files_in(const fs::path& d) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(d))
            names.push_back(entry.path().filename());
        // directory_iterator promises no order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

TEST_F(Recorder, TwoRunsWriteTheSameBytes) {
    std::vector<std::vector<unsigned char>> outputs[2];
    for (int run = 0; run < 2; ++run) {
        const fs::path d = dir / std::to_string(run);
        fs::create_directory(d);
        ASSERT_EQ(
            record({"--seconds", "1.5", "--wav", d / "a.wav", "--vgm", d / "a.vgm", "--frames",
                    d / "frames", "--screenshot", "1:" + (d / "shot.png").string()}),
            0);
        for (const char* name : {"a.wav", "a.vgm", "shot.png", "frames/frames.tsv",
                                 "frames/frame-000000.png", "frames/frame-000050.png"})
            outputs[run].push_back(read_all(d / name));
    }
    for (std::size_t i = 0; i < outputs[0].size(); ++i) {
        EXPECT_FALSE(outputs[0][i].empty()) << "output " << i;
        EXPECT_EQ(outputs[0][i], outputs[1][i]) << "output " << i;
    }
}

TEST_F(Recorder, VgmLastsAsLongAsTheRun) {
    constexpr double kSeconds = 2.0;
    ASSERT_EQ(record({"--seconds", "2", "--vgm", dir / "a.vgm", "--wav", dir / "a.wav"}), 0);

    // The same run, with nothing but a record of it, to learn its clock time at the end.
    const testing_support::RunRecord run =
        testing_support::run_program_until_escape(machine::seconds_to_cycles(kSeconds));
    const auto vgm = read_all(dir / "a.vgm");
    const double expected = machine::cycles_to_seconds(run.end.end_cycle) * 44'100.0;
    EXPECT_NEAR(static_cast<double>(u32(vgm, 0x18)), expected, 1.0);
    // And the WAV holds every chip sample of the same run: 288 cycles each.
    const auto wav = read_all(dir / "a.wav");
    EXPECT_EQ(u32(wav, 24), 49'716u);
    const std::size_t data = static_cast<std::size_t>(
        std::search(wav.begin(), wav.end(), std::begin("data"), std::end("data") - 1) -
        wav.begin());
    EXPECT_EQ(u32(wav, data + 4), 2 * (run.end.end_cycle / 288));
    // The log holds the program's chip writes, every one.
    std::size_t writes = 0;
    for (std::size_t at = 0x80; at < vgm.size() && vgm[at] != 0x66;) {
        const unsigned char op = vgm[at];
        if (op == 0x5A) ++writes;
        at += (op == 0x5A || op == 0x61) ? 3 : 1;
    }
    EXPECT_EQ(writes, run.writes.size());
    EXPECT_GT(writes, 0u);
}

TEST_F(Recorder, FramesListingFollowsTheVgaFrameRate) {
    // The trailing separator names the same directory.
    ASSERT_EQ(record({"--seconds", "10", "--frames", (dir / "frames/").string()}), 0);

    const auto lines = lines_of(dir / "frames" / "frames.tsv");
    ASSERT_GT(lines.size(), 700u);
    EXPECT_EQ(lines[0], "frame\tretrace_cycle\tstart_address");
    std::size_t within_ten_seconds = 0;
    std::uint64_t previous = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream fields(lines[i]);
        std::uint64_t number, cycle, start;
        fields >> number >> cycle >> start;
        ASSERT_EQ(number, i - 1);
        if (i > 1) {  // the crystal's 14,318,181.8 Hz over 25,175,000 / 359,200 frames a second
            EXPECT_NEAR(static_cast<double>(cycle - previous), 204'293.6, 1.0) << lines[i];
        }
        previous = cycle;
        // The pages alternate, each shown from its base + 40 (the first, before any flip, from 0).
        if (i > 1) {
            EXPECT_TRUE(start == 40 || start == 8040) << lines[i];
        }
        if (cycle <= machine::seconds_to_cycles(10.0)) ++within_ten_seconds;
        EXPECT_TRUE(fs::exists(dir / "frames" / host::FrameDirectory::file_name(number))) << number;
    }
    EXPECT_TRUE(within_ten_seconds == 700 || within_ten_seconds == 701) << within_ten_seconds;
}

TEST_F(Recorder, BadUsageIsRefusedBeforeAnythingIsWritten) {
    const std::string shot = (dir / "shot.png").string();
    const std::vector<std::string> bad_screenshots = {"shot.png", "x:" + shot, "1:", "-1:" + shot,
                                                      "5:" + shot};
    for (const std::string& request : bad_screenshots) {
        EXPECT_THROW(record({"--seconds", "5", "--wav", dir / "a.wav", "--screenshot", request}),
                     host::UsageError)
            << request;
    }
    for (const char* seconds : {"-1", "1e9"})
        EXPECT_THROW(record({"--seconds", seconds, "--wav", dir / "a.wav"}), host::UsageError)
            << seconds;
    try {
        record({"--seconds", "1"});
        ADD_FAILURE() << "a recording of nothing was made";
    } catch (const host::UsageError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "record: nothing to write: name an output (--wav, --channels, --vgm, "
                  "--frames, --screenshot, --video, --trace) or --stats");
    }
    for (const char* option : {"--wav", "--vgm", "--frames", "--trace", "--channels"})
        EXPECT_THROW(record({"--seconds", "1", option, ""}), host::UsageError) << option;
    // The panel goes beside a picture, and a sound has none.
    EXPECT_THROW(record({"--seconds", "1", "--inspect", "--wav", dir / "a.wav"}), host::UsageError);
    fs::create_directory(dir / "full");
    std::ofstream(dir / "full" / "keep.txt") << "mine";
    EXPECT_THROW(record({"--seconds", "1", "--frames", dir / "full"}), host::UsageError);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"full"}));
    EXPECT_EQ(files_in(dir / "full"), (std::vector<std::string>{"keep.txt"}));
}

// Each output's checks of its options, of the options alone and against the recording's
// length, as record makes them before anything runs.
void check_options(const std::vector<std::string>& words, double length) {
    const host::RecordOptions options = host::record_options(words);
    for (const auto& kind : options.outputs) {
        kind->check();
        if (kind->asked()) kind->check_length(length);
    }
}

TEST(RecordOptions, EachBoundIsTakenAndOneStepPastItRefused) {
    struct Case {
        std::vector<std::string> words;
        double length;
        bool taken;
    };
    const Case cases[] = {
        // From one frame a second to the VGA's own 70.
        {{"--video", "a.mp4", "--video-fps", "1"}, 10.0, true},
        {{"--video", "a.mp4", "--video-fps", "70"}, 10.0, true},
        {{"--video", "a.mp4", "--video-fps", "0"}, 10.0, false},
        {{"--video", "a.mp4", "--video-fps", "71"}, 10.0, false},
        // From no fade to one over the whole recording.
        {{"--wav", "a.wav", "--fade", "0"}, 0.0, true},
        {{"--wav", "a.wav", "--fade", "1.5"}, 1.5, true},
        {{"--wav", "a.wav", "--fade", "1.51"}, 1.5, false},
        {{"--wav", "a.wav", "--fade", "-0.01"}, 1.5, false},
    };
    for (const Case& c : cases) {
        std::ostringstream line;
        for (const std::string& word : c.words) line << word << " ";
        line << "of a " << c.length << " s recording";
        if (c.taken)
            EXPECT_NO_THROW(check_options(c.words, c.length)) << line.str();
        else
            EXPECT_THROW(check_options(c.words, c.length), host::UsageError) << line.str();
    }
}

// Two outputs under one name would share one temporary file, and the first to be put in
// place would hold a mix of both.
TEST_F(Recorder, AnOutputNamedTwiceIsBadUsageAndLeavesNothing) {
    const fs::path shot = dir / "shot.png";
    const std::string same_shot = (dir / "." / "shot.png").string();
    struct Case {
        const char* what;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"two screenshots",
         {"--screenshot", "0.5:" + shot.string(), "--screenshot", "1:" + same_shot}},
        // In the working directory, which is set to dir below.
        {"wav and vgm", {"--wav", "a.out", "--vgm", "./a.out"}},
        {"frames and trace", {"--frames", (dir / "frames/").string(), "--trace", dir / "frames"}},
    };
    const fs::path working_directory = fs::current_path();
    fs::current_path(dir);
    for (const Case& c : cases) {
        std::vector<std::string> words = c.words;
        words.insert(words.end(), {"--seconds", "1.5"});
        EXPECT_THROW(record(words), host::UsageError) << c.what;
        EXPECT_TRUE(files_in(dir).empty()) << c.what;
    }
    fs::current_path(working_directory);
}

TEST_F(Recorder, AnInputNamedAsAnOutputIsBadUsageAndKeepsTheInput) {
    const fs::path module = dir / "song.mod";
    const auto embedded = data::embedded_module();
    std::ofstream(module, std::ios::binary)
        .write(reinterpret_cast<const char*>(embedded.data()),
               static_cast<std::streamsize>(embedded.size()));
    EXPECT_THROW(record({"--seconds", "1", "--module", module, "--wav", dir / "." / "song.mod"}),
                 host::UsageError);
    EXPECT_EQ(read_all(module).size(), embedded.size());
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"song.mod"});
}

TEST_F(Recorder, AnUnwritablePathFailsAsTheHostsFaultAndLeavesNothing) {
    EXPECT_THROW(record({"--seconds", "1", "--vgm", dir / "a.vgm", "--frames", dir / "frames",
                         "--wav", dir / "no-such-dir" / "a.wav"}),
                 host::HostError);
    EXPECT_TRUE(files_in(dir).empty());
}

TEST_F(Recorder, VideoNeedsFfmpegAndSaysSo) {
    const char* old_path = ::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", dir.c_str(), 1);
    try {
        record({"--seconds", "1", "--video", dir / "a.mp4"});
        ADD_FAILURE() << "recorded a video without ffmpeg";
    } catch (const host::HostError& e) {
        EXPECT_NE(std::string(e.what()).find("ffmpeg"), std::string::npos) << e.what();
    }
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(files_in(dir).empty());
}

TEST_F(Recorder, AFailingFfmpegIsReportedWithItsOwnWordsAndLeavesNothing) {
    const fs::path bin = dir / "bin";
    fs::create_directory(bin);
    std::ofstream(bin / "ffmpeg") << "#!/bin/sh\necho \"Unknown encoder 'libx264'\" >&2\nexit 1\n";
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    const std::string saved = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);
    try {
        record({"--seconds", "1", "--video", dir / "a.mp4", "--wav", dir / "a.wav"});
        ADD_FAILURE() << "a failed ffmpeg went unnoticed";
    } catch (const host::HostError& e) {
        EXPECT_EQ(std::string(e.what()),
                  (dir / "a.mp4").string() + ": ffmpeg failed: Unknown encoder 'libx264'");
    }
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"bin"}));
}

// A broken build of ffmpeg, or a wrapper in its place, that says it has done its work.
TEST_F(Recorder, AnFfmpegThatEndsWellWithoutAVideoHasFailedAndTheOldVideoStays) {
    struct Case {
        const char* writes;
        const char* error;
    };
    const Case cases[] = {
        {"", "it ended well and wrote nothing"},
        {"echo 'not a video at all' >&5", "what it wrote is no MP4 file"},
    };
    const fs::path bin = dir / "bin";
    fs::create_directory(bin);
    const std::string saved = ::getenv("PATH") ? ::getenv("PATH") : "";
    for (const Case& c : cases) {
        std::ofstream(bin / "ffmpeg")
            << "#!/bin/sh\ncat <&3 >/dev/null & cat <&4 >/dev/null; wait\n"
            << c.writes << "\n";
        fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
        std::ofstream(dir / "a.mp4") << "old";
        ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
        try {
            record({"--seconds", "0.5", "--video", dir / "a.mp4"});
            ADD_FAILURE() << "no video, and no failure: " << c.error;
        } catch (const host::HostError& e) {
            EXPECT_EQ(std::string(e.what()),
                      (dir / "a.mp4").string() + ": ffmpeg failed: " + c.error);
        }
        ::setenv("PATH", saved.c_str(), 1);
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{"a.mp4", "bin"}));
        EXPECT_EQ(read_all(dir / "a.mp4"), std::vector<unsigned char>({'o', 'l', 'd'}));
    }
}

// A --frames folder that is there already (an empty one of the user's, a mount point,
// which no rename can replace) is filled, and stays the folder it was: its mode, its owner.
TEST_F(Recorder, AFramesFolderThatWasThereIsFilledAndStaysItself) {
    const fs::path frames = dir / "frames";
    fs::create_directory(frames);
    ASSERT_EQ(::chmod(frames.c_str(), 02775), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(frames.c_str(), 65534, 65534), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(frames.c_str(), &before), 0);
    ASSERT_EQ(record({"--seconds", "0.2", "--frames", frames}), 0);
    struct stat after {};
    ASSERT_EQ(::stat(frames.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    const std::vector<std::string> files = files_in(frames);
    EXPECT_EQ(files.size(), 1 + lines_of(frames / "frames.tsv").size() - 1);
    EXPECT_EQ(files.front(), host::FrameDirectory::file_name(0));
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"frames"});
}

TEST_F(Recorder, TheFramesOfARunThatWasKilledAreClearedAway) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string part = "frames.part-" + std::to_string(child);
    for (const fs::path& left : {dir / part, dir / "frames" / part}) {
        fs::create_directories(left);
        std::ofstream(left / host::FrameDirectory::file_name(0)) << "half a frame";
    }
    ASSERT_EQ(record({"--seconds", "0.1", "--frames", dir / "frames"}), 0);
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"frames"});
    EXPECT_EQ(files_in(dir / "frames").back(), "frames.tsv");
}

TEST_F(Recorder, VideoIsAnMp4OfH264AndAac) {
    ASSERT_EQ(record({"--seconds", "2", "--video", dir / "a.mp4"}), 0);
    const std::string probe =
        "ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate "
        "-of csv=p=0 '" +
        (dir / "a.mp4").string() + "' > '" + (dir / "probe.txt").string() + "'";
    ASSERT_EQ(std::system(probe.c_str()), 0);
    const auto lines = lines_of(dir / "probe.txt");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "h264,1600,1200,125875/1796");
    EXPECT_EQ(lines[1], "aac,0/0");
}

}  // namespace
