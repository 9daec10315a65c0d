// --video FILE: an MP4 (H.264 picture, AAC sound) made by ffmpeg from the run as it goes.
// The frames go to ffmpeg as raw RGB at 320 x 200 and the exact VGA frame rate, the samples
// as raw 16-bit mono at the chip's rate, each through its own pipe; ffmpeg scales the
// picture 5 x 6 with nearest sampling, to square pixels at 1,600 x 1,200.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "host/output_file.h"
#include "machine/vga.h"

namespace host {

class VideoPipe {
public:
    // Starts ffmpeg (from PATH); throws HostError if it cannot.
    explicit VideoPipe(const std::filesystem::path& path);
    ~VideoPipe();
    VideoPipe(const VideoPipe&) = delete;
    VideoPipe& operator=(const VideoPipe&) = delete;

    void add_frame(const machine::Frame& frame);
    // Every sample of the run, in order from the first; those from before the first
    // frame began to be shown are left out, so that sound and picture start together.
    void add_samples(std::span<const std::int16_t> samples);
    // Waits for ffmpeg to finish the file; throws HostError if it failed.
    void finish();
    // Puts the finished file in place.
    void commit() { file_.commit(); }

private:
    struct Stream {
        int fd = -1;  // our end of the pipe
        std::vector<unsigned char> pending;
        std::size_t sent = 0;
        std::size_t queued() const { return pending.size() - sent; }
        void close();
        ~Stream() { close(); }
    };
    struct CloseFile {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    // Writes what each pipe takes; with `limit`, waits until no pipe holds more than it.
    void pump(std::size_t video_limit, std::size_t sound_limit);
    // Closes the pipes and reaps ffmpeg; returns its wait status.
    int wait_for_ffmpeg();
    [[noreturn]] void fail();
    void close_pipes();

    OutputFile file_;                            // ffmpeg writes its temporary name
    std::unique_ptr<std::FILE, CloseFile> log_;  // what ffmpeg says on its standard error
    pid_t ffmpeg_ = -1;
    Stream video_;
    Stream sound_;
    bool started_ = false;
    std::uint64_t first_sample_ = 0;
    std::uint64_t samples_seen_ = 0;
};

}  // namespace host
