// --video FILE: a video made by ffmpeg from the run as it goes, in the form the file's
// name asks for (video_format.h). The frames go to ffmpeg as raw RGB at 320 x 200, at the
// exact VGA frame rate or resampled in time to a steady rate of our choosing; the samples
// as raw 16-bit mono, resampled here from the chip's rate; each through its own pipe.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/formats/png_writer.h"
#include "host/formats/resampler.h"
#include "host/formats/video_format.h"
#include "host/io/output_file.h"
#include "host/outputs/frame_rate.h"
#include "machine/vga.h"

namespace host {

class VideoPipe {
public:
    // Starts ffmpeg (from PATH); throws HostError if it cannot, and UsageError for a
    // name that says no form we make. `fps` 0 keeps the VGA's own frame rate.
    explicit VideoPipe(const std::filesystem::path& path, unsigned fps = 0, bool inspected = false);
    ~VideoPipe();
    VideoPipe(const VideoPipe&) = delete;
    VideoPipe& operator=(const VideoPipe&) = delete;

    void add_frame(const machine::Frame& frame);
    // For a pipe made `inspected`: the frame with the panel beside it.
    void add_frame(const InspectedFrame& inspected);
    // Every sample of the run, in order from the first; those from before the first
    // frame began to be shown are left out, so that sound and picture start together.
    void add_samples(std::span<const std::int16_t> samples);
    // Waits for ffmpeg to finish the file; throws HostError if it failed.
    void finish();
    // The finished file, to put in place.
    OutputFile& file() { return file_; }

private:
    struct Stream {
        int fd = -1;  // our end of the pipe
        std::vector<unsigned char> pending;
        std::size_t sent = 0;
        std::size_t queued() const { return pending.size() - sent; }
        void close();
        ~Stream() { close(); }
    };
    // Writes what each pipe takes; with `limit`, waits until no pipe holds more than it.
    void pump(std::size_t video_limit, std::size_t sound_limit);
    // Closes the pipes and reaps ffmpeg; returns its wait status. Throws Interrupted if an
    // interrupt comes first.
    int wait_for_ffmpeg();
    // Reads what ffmpeg has said on its standard error so far.
    void listen();
    // Told to say only errors, ffmpeg has failed once it has said a line.
    bool complained() const { return said_.find('\n') != std::string::npos; }
    // One line: the file, and ffmpeg's first error or else how it ended.
    std::string failure(int status) const;
    // Reaps ffmpeg and throws the HostError that says why it failed.
    [[noreturn]] void fail();
    void close_pipes();
    // How many copies of a frame ending at `retrace_cycle` the video holds.
    std::uint64_t copies_of(machine::Cycles retrace_cycle);
    void send(std::span<const unsigned char> rgb, std::uint64_t copies);

    OutputFile file_;     // ffmpeg writes its temporary file
    pid_t ffmpeg_ = -1;   // also its process group
    int exited_fd_ = -1;  // readable once ffmpeg has ended
    int said_fd_ = -1;    // ffmpeg's standard error
    std::string said_;    // the start of what it said there
    Stream video_;
    Stream sound_;
    bool started_ = false;
    VideoFormat format_;
    std::size_t video_slack_;
    std::vector<unsigned char> rgb_;  // one frame
    std::unique_ptr<IndexedImage> inspected_;
    std::optional<FrameRateConverter> frame_rate_;
    Resampler resampler_;
    std::uint64_t first_sample_ = 0;
    std::uint64_t samples_seen_ = 0;
};

}  // namespace host
