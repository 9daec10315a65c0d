#include "host/formats/video_format.h"

#include <algorithm>
#include <cctype>

#include "host/io/errors.h"
#include "host/view/inspected_picture.h"

namespace host {

VideoContainer video_container(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mp4") return VideoContainer::mp4;
    if (extension == ".mkv") return VideoContainer::matroska;
    if (extension == ".webm") return VideoContainer::webm;
    throw UsageError("--video " + path.string() + ": the name must end in .mp4, .mkv or .webm");
}

std::string container_name(VideoContainer container) {
    switch (container) {
        case VideoContainer::mp4: return "MP4";
        case VideoContainer::matroska: return "Matroska";
        case VideoContainer::webm: return "WebM";
    }
    return "video";
}

bool has_container_header(VideoContainer container, std::span<const unsigned char> start) {
    if (start.size() < kContainerHeaderBytes) return false;
    // ISO/IEC 14496-12: a 32-bit box size, then the box type; the file type box comes first.
    if (container == VideoContainer::mp4)
        return start[4] == 'f' && start[5] == 't' && start[6] == 'y' && start[7] == 'p';
    // RFC 8794: the EBML header's element ID.
    return start[0] == 0x1A && start[1] == 0x45 && start[2] == 0xDF && start[3] == 0xA3;
}

std::vector<std::string> ffmpeg_arguments(const VideoFormat& format,
                                          const std::filesystem::path& output, int video_fd,
                                          int sound_fd) {
    const bool webm = format.container == VideoContainer::webm;
    const std::string input_size =
        format.inspected ? std::to_string(kInspectedWidth) + "x" + std::to_string(kInspectedHeight)
                         : "320x200";
    const std::string scale = format.inspected ? "scale=" + std::to_string(kInspectedWidth) + ":" +
                                                     std::to_string(kInspectedHeight)
                                               : std::string("scale=1600:1200");
    // clang-format off
    std::vector<std::string> a = {
        "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error",
        // Both inputs are described in full here; ffmpeg must not read ahead in one of them
        // to learn about it while we wait to write the other.
        // The VGA's frame rate exactly: the dot clock over 800 x 449 dots.
        "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", input_size,
        "-framerate", format.fps == 0 ? "25175000/359200" : std::to_string(format.fps),
        "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0",
        "-i", "pipe:" + std::to_string(video_fd),
        "-f", "s16le", "-sample_rate", std::to_string(kVideoSampleRate), "-channels", "1",
        "-thread_queue_size", "256", "-probesize", "32", "-analyzeduration", "0",
        "-i", "pipe:" + std::to_string(sound_fd),
        // The scale and the conversion to YUV in one step: a conversion that ffmpeg adds
        // by itself after the scale would use BT.601 and tag nothing.
        "-vf", scale + ":flags=neighbor:out_color_matrix=bt709:out_range=tv,format=yuv420p",
        "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
        "-color_range", "tv",
    };
    if (webm) {
        a.insert(a.end(), {
            "-c:v", "libvpx-vp9", "-crf", "24", "-b:v", "0", "-deadline", "good",
            "-cpu-used", "4", "-row-mt", "1",
        });
    } else {
        a.insert(a.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "16"});
    }
    // A fixed thread count: the encoder's choices, and so its bytes, depend on it.
    a.insert(a.end(), {"-threads", "4"});
    if (webm)
        a.insert(a.end(), {"-c:a", "libopus", "-b:a", "160k"});
    else
        a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k"});
    // No encoder versions, dates or random identifiers in the file.
    a.insert(a.end(), {
        "-map_metadata", "-1", "-fflags", "+bitexact", "-flags:v", "+bitexact",
        "-flags:a", "+bitexact",
    });
    switch (format.container) {
        case VideoContainer::mp4: a.insert(a.end(), {"-movflags", "+faststart", "-f", "mp4"}); break;
        case VideoContainer::matroska: a.insert(a.end(), {"-f", "matroska"}); break;
        case VideoContainer::webm: a.insert(a.end(), {"-f", "webm"}); break;
    }
    // clang-format on
    a.insert(a.end(), {"-y", output.string()});
    return a;
}

}  // namespace host
