// --video as players see it: the form the name asks for, the palette's true colours when
// decoded as BT.709, and frames resampled in time to a steady rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/outputs/frame_rate.h"
#include "host/tools/recorder.h"
#include "machine/clock.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr int kWidth = 1'600;
constexpr int kHeight = 1'200;

Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A frame as 1,600 x 1,200 RGB, decoded by ffmpeg as a player decodes it: BT.709, limited
// range. A PNG decodes as it is.
Bytes decode(const fs::path& file, int frame, const fs::path& scratch) {
    const std::string filter = "select=eq(n\\," + std::to_string(frame) +
                               "),scale=in_color_matrix=bt709:in_range=tv:flags=accurate_rnd+"
                               "full_chroma_int,format=rgb24";
    const std::string command = "ffmpeg -v error -i '" + file.string() + "' -vf '" + filter +
                                "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -y '" + scratch.string() +
                                "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    Bytes rgb = read_all(scratch);
    EXPECT_EQ(rgb.size(), std::size_t{kWidth * kHeight * 3}) << file;
    rgb.resize(kWidth * kHeight * 3);
    return rgb;
}

// The stream fields ffprobe reports, as "stream.N.field" = value.
std::map<std::string, std::string> probe(const fs::path& file, const fs::path& scratch) {
    const std::string command = "ffprobe -v error -show_entries stream -of flat '" + file.string() +
                                "' > '" + scratch.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::map<std::string, std::string> fields;
    std::ifstream in(scratch);
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        fields[line.substr(std::string("streams.").size(), eq - 8)] = value;
    }
    return fields;
}

struct ColourError {
    double mean = 0;   // over every sample, the largest channel's error
    double worst = 0;  // the colour whose mean error is largest: that mean
    std::size_t samples = 0;
};

// The decoded picture against the PNG at the middle of each frame pixel whose eight
// neighbours share its colour: 4:2:0 chroma and the codec's blocks blur only the edges.
ColourError compare(const Bytes& png, const Bytes& video) {
    const auto at = [](int x, int y) { return (static_cast<std::size_t>(y) * kWidth + x) * 3; };
    std::map<std::uint32_t, std::pair<double, std::size_t>> by_colour;
    ColourError e;
    for (int sy = 1; sy < 199; ++sy) {
        for (int sx = 1; sx < 319; ++sx) {
            const std::size_t p = at(sx * 5 + 2, sy * 6 + 3);
            bool flat = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    flat = flat && std::equal(&png[p], &png[p] + 3,
                                              &png[at((sx + dx) * 5 + 2, (sy + dy) * 6 + 3)]);
            if (!flat) continue;
            int error = 0;
            for (int c = 0; c < 3; ++c)
                error = std::max(error, std::abs(png[p + c] - video[p + c]));
            const std::uint32_t colour = png[p] << 16 | png[p + 1] << 8 | png[p + 2];
            by_colour[colour].first += error;
            ++by_colour[colour].second;
            e.mean += error;
            ++e.samples;
        }
    }
    e.mean /= static_cast<double>(e.samples);
    for (const auto& [colour, sum] : by_colour)
        if (sum.second >= 100)
            e.worst = std::max(e.worst, sum.first / static_cast<double>(sum.second));
    return e;
}

using Video = ScratchDirTest;

// Each form: its codecs, its colour tags, the palette's colours within the rounding of
// limited-range YUV and lossy coding (a BT.601 picture read as BT.709 is 9 levels off in
// the pink of the background), and the same bytes from the same run.
TEST_F(Video, EachFormShowsThePalettesColoursAndSaysHow) {
    struct Case {
        const char* name;
        const char* video_codec;
        const char* sound_codec;
    };
    for (const Case& c : {Case{"a.mp4", "h264", "aac"}, Case{"a.mkv", "h264", "aac"},
                          Case{"a.webm", "vp9", "opus"}}) {
        SCOPED_TRACE(c.name);
        for (const char* run : {"1", "2"}) {
            fs::create_directories(dir / run);
            ASSERT_EQ(host::record(host::record_options(
                          {"--seconds", "1.5", "--video", dir / run / c.name, "--frames",
                           dir / run / "frames", "--frames-scale", "5x6"})),
                      0);
        }
        const fs::path video = dir / "1" / c.name;
        EXPECT_EQ(read_all(video), read_all(dir / "2" / c.name));

        const auto fields = probe(video, dir / "probe.txt");
        EXPECT_EQ(fields.at("stream.0.codec_name"), c.video_codec);
        EXPECT_EQ(fields.at("stream.0.width"), "1600");
        EXPECT_EQ(fields.at("stream.0.height"), "1200");
        EXPECT_EQ(fields.at("stream.0.color_space"), "bt709");
        EXPECT_EQ(fields.at("stream.0.color_primaries"), "bt709");
        EXPECT_EQ(fields.at("stream.0.color_transfer"), "bt709");
        EXPECT_EQ(fields.at("stream.0.color_range"), "tv");
        EXPECT_EQ(fields.at("stream.1.codec_name"), c.sound_codec);
        EXPECT_EQ(fields.at("stream.1.sample_rate"), "48000");

        for (const int frame : {20, 80}) {
            const ColourError e = compare(
                decode(dir / "1" / "frames" / ("frame-0000" + std::to_string(frame) + ".png"), 0,
                       dir / "png.rgb"),
                decode(video, frame, dir / "video.rgb"));
            EXPECT_GT(e.samples, 50'000u);
            EXPECT_LT(e.mean, 1.5) << "frame " << frame;
            EXPECT_LT(e.worst, 3.0) << "frame " << frame;
        }
        fs::remove_all(dir / "1");
        fs::remove_all(dir / "2");
    }
}

// At 60 frames a second each output frame shows the frame that was on the screen at its
// time: frame n of the VGA is shown from the start of the retrace that ends frame n - 1.
TEST(FrameRateConverter, EachOutputFrameShowsTheFrameOnTheScreenAtItsTime) {
    for (const unsigned rate : {60u, 50u, 30u, 24u, 70u}) {
        const machine::Cycles origin = machine::retrace_start(3);
        host::FrameRateConverter converter(origin, rate);
        std::vector<std::uint64_t> shown;        // by output frame, the VGA frame it shows
        for (std::uint64_t n = 0; n < 701; ++n)  // ten seconds of frames
            for (std::uint64_t k = converter.copies(machine::retrace_start(4 + n)); k > 0; --k)
                shown.push_back(n);
        // 701 VGA frames last a little over ten seconds: output frames 0 to 10 x rate.
        EXPECT_EQ(shown.size(), 10u * rate + 1) << rate;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const double at = machine::cycles_to_seconds(origin) + static_cast<double>(k) / rate;
            EXPECT_LE(machine::cycles_to_seconds(machine::retrace_start(3 + shown[k])), at + 1e-9);
            EXPECT_GT(machine::cycles_to_seconds(machine::retrace_start(4 + shown[k])), at - 1e-9);
        }
    }
}

TEST_F(Video, SixtyFramesASecondShowThePictureOnTheScreenThen) {
    ASSERT_EQ(host::record(host::record_options({"--seconds", "1.5", "--video", dir / "a.mp4",
                                                 "--video-fps", "60", "--frames", dir / "frames",
                                                 "--frames-scale", "5x6"})),
              0);
    const auto fields = probe(dir / "a.mp4", dir / "probe.txt");
    EXPECT_EQ(fields.at("stream.0.r_frame_rate"), "60/1");

    // When each frame's showing ended, from the listing.
    std::vector<machine::Cycles> shown_until;
    std::ifstream listing(dir / "frames" / "frames.tsv");
    std::string line;
    std::getline(listing, line);
    for (std::uint64_t number, cycle, start; listing >> number >> cycle >> start;)
        shown_until.push_back(cycle);
    ASSERT_GT(shown_until.size(), 100u);
    const machine::Cycles origin = shown_until[0] - (shown_until[1] - shown_until[0]);

    for (const int k : {30, 61}) {
        const double at = machine::cycles_to_seconds(origin) + k / 60.0;
        std::size_t n = 0;
        while (machine::cycles_to_seconds(shown_until[n]) <= at) ++n;
        const Bytes video = decode(dir / "a.mp4", k, dir / "video.rgb");
        const auto error_against = [&](std::size_t frame) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06zu.png", frame);
            return compare(decode(dir / "frames" / name, 0, dir / "png.rgb"), video).mean;
        };
        const double own = error_against(n);
        EXPECT_LT(own, 1.5) << "output frame " << k;
        EXPECT_LT(own, error_against(n - 1)) << "output frame " << k;
        EXPECT_LT(own, error_against(n + 1)) << "output frame " << k;
    }
}

}  // namespace
