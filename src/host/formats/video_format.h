// What --video makes, by the file's name: .mp4 and .mkv hold H.264 and AAC, .webm holds
// VP9 and Opus. The picture is scaled 5 x 6 with nearest sampling, to square pixels at
// 1,600 x 1,200, and turned into BT.709 limited-range YUV, and the file says so, so that
// players, which take BT.709 for a picture of this size, show the palette's own colours.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace host {

enum class VideoContainer { mp4, matroska, webm };

// Throws UsageError for a name that ends in none of .mp4, .mkv and .webm.
VideoContainer video_container(const std::filesystem::path& path);

// "MP4", "Matroska", "WebM", as messages name them.
std::string container_name(VideoContainer container);

// How a file of the container begins: an MP4's first box is its "ftyp", a Matroska or WebM
// file's first element the EBML header. `start` is the file's first kContainerHeaderBytes
// bytes, or all of it if it is shorter.
inline constexpr std::size_t kContainerHeaderBytes = 8;
bool has_container_header(VideoContainer container, std::span<const unsigned char> start);

// The sound is resampled to this before ffmpeg sees it: AAC and Opus players expect it,
// and Opus takes nothing else near the chip's rate.
inline constexpr int kVideoSampleRate = 48'000;

struct VideoFormat {
    VideoContainer container = VideoContainer::mp4;
    unsigned fps = 0;  // 0: the VGA's own, 25,175,000 / 359,200 frames a second
    // What is handed to ffmpeg: the frame as it stands, which ffmpeg scales 5 x 6, or the
    // frame with the inspector's panel beside it, made at its full size here.
    bool inspected = false;
};

// ffmpeg reading raw RGB frames (320 x 200, or the inspected picture's 3,200 x 1,200) from
// `video_fd` and 16-bit mono sound at kVideoSampleRate from `sound_fd`, writing `output`.
std::vector<std::string> ffmpeg_arguments(const VideoFormat& format,
                                          const std::filesystem::path& output, int video_fd,
                                          int sound_fd);

}  // namespace host
