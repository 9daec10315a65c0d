#include "host/video_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/colour.h"
#include "machine/clock.h"

extern char** environ;

namespace host {

namespace {

// ffmpeg reads the picture from descriptor 3 and the sound from 4.
constexpr int kVideoFd = 3;
constexpr int kSoundFd = 4;
// How much may wait in our queues before the run waits for ffmpeg: a few frames, so that
// ffmpeg may read either input ahead of the other without stalling us.
constexpr std::size_t kFrameBytes = machine::Frame::kWidth * machine::Frame::kHeight * 3;
constexpr std::size_t kVideoSlack = 8 * kFrameBytes;
constexpr std::size_t kSoundSlack = kVideoSampleRate * 2;  // a second

// A pipe whose ends sit above the descriptors the child is given, so that placing them
// there is always a real move.
void open_pipe(int ends[2]) {
    int raw[2];
    if (::pipe(raw) != 0)
        throw HostError(std::string("cannot make a pipe: ") + std::strerror(errno));
    for (int i = 0; i < 2; ++i) {
        ends[i] = ::fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
        ::close(raw[i]);
    }
    if (ends[0] < 0 || ends[1] < 0)
        throw HostError(std::string("cannot make a pipe: ") + std::strerror(errno));
}

std::string last_line(std::FILE* log) {
    std::string text;
    std::rewind(log);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, log)) > 0;)
        text.append(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t start = text.find_last_of('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace

VideoPipe::VideoPipe(const std::filesystem::path& path, unsigned fps)
    : file_(path),
      fps_(fps),
      resampler_(machine::kSampleRate, kVideoSampleRate, [this](std::span<const std::int16_t> s) {
          std::vector<unsigned char>& out = sound_.pending;
          for (const std::int16_t sample : s) {
              const auto u = static_cast<std::uint16_t>(sample);
              out.push_back(static_cast<unsigned char>(u));
              out.push_back(static_cast<unsigned char>(u >> 8));
          }
      }) {
    const VideoFormat format{.container = video_container(path), .fps = fps};
    // A dead ffmpeg must show up as a failed write that we report, not end us silently.
    ::signal(SIGPIPE, SIG_IGN);

    log_.reset(std::tmpfile());
    if (!log_)
        throw HostError(std::string("cannot make a temporary file: ") + std::strerror(errno));
    int video[2], sound[2];
    open_pipe(video);
    video_.fd = video[1];
    try {
        open_pipe(sound);
    } catch (...) {
        ::close(video[0]);
        throw;
    }
    sound_.fd = sound[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ::fileno(log_.get()), 2);
    posix_spawn_file_actions_adddup2(&actions, video[0], kVideoFd);
    posix_spawn_file_actions_adddup2(&actions, sound[0], kSoundFd);

    std::vector<std::string> arguments =
        ffmpeg_arguments(format, file_.temporary_path(), kVideoFd, kSoundFd);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int error = ::posix_spawnp(&ffmpeg_, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(video[0]);
    ::close(sound[0]);
    if (error != 0) {
        ffmpeg_ = -1;
        close_pipes();
        if (error == ENOENT)
            throw HostError("--video needs ffmpeg, and there is no ffmpeg on PATH");
        throw HostError(std::string("cannot start ffmpeg: ") + std::strerror(error));
    }
    ::fcntl(video_.fd, F_SETFL, O_NONBLOCK);
    ::fcntl(sound_.fd, F_SETFL, O_NONBLOCK);
}

VideoPipe::~VideoPipe() {
    close_pipes();
    if (ffmpeg_ > 0) {
        ::kill(ffmpeg_, SIGTERM);
        int status;
        ::waitpid(ffmpeg_, &status, 0);
    }
}

void VideoPipe::Stream::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void VideoPipe::close_pipes() {
    video_.close();
    sound_.close();
}

void VideoPipe::add_frame(const machine::Frame& frame) {
    if (!started_) {
        // The frame was shown from the start of the retrace before the one that ended it.
        const std::uint64_t vga_frame =
            machine::dot_at(frame.retrace_cycle) / machine::kDotsPerFrame;
        const machine::Cycles shown_from = machine::retrace_start(vga_frame - 1);
        first_sample_ = (shown_from + machine::kCyclesPerSample - 1) / machine::kCyclesPerSample;
        if (fps_ != 0) frame_rate_.emplace(shown_from, fps_);
        started_ = true;
    }
    const std::uint64_t copies = frame_rate_ ? frame_rate_->copies(frame.retrace_cycle) : 1;
    Rgb8 colours[16];
    for (unsigned i = 0; i < 16; ++i) colours[i] = widen_dac(frame.colours[i]);
    std::vector<unsigned char>& out = video_.pending;
    for (std::uint64_t copy = 0; copy < copies; ++copy) {
        const std::size_t at = out.size();
        out.resize(at + kFrameBytes);
        unsigned char* p = out.data() + at;
        for (std::uint8_t value : frame.pixels) {
            const Rgb8 c = colours[value & 15];
            *p++ = c.r;
            *p++ = c.g;
            *p++ = c.b;
        }
        pump(kVideoSlack, kSoundSlack);
    }
}

void VideoPipe::add_samples(std::span<const std::int16_t> samples) {
    const std::uint64_t first = samples_seen_;
    samples_seen_ += samples.size();
    // Samples that arrive before the first frame cannot be placed yet; the recorder hands
    // sound over only after the frame it belongs to, so there are none to keep.
    if (!started_ || samples_seen_ <= first_sample_) return;
    if (first < first_sample_)
        samples = samples.subspan(static_cast<std::size_t>(first_sample_ - first));
    resampler_.write(samples);
    pump(kVideoSlack, kSoundSlack);
}

void VideoPipe::pump(std::size_t video_limit, std::size_t sound_limit) {
    bool wait = false;
    do {
        pollfd fds[2];
        nfds_t count = 0;
        Stream* streams[2];
        for (Stream* s : {&video_, &sound_}) {
            if (s->queued() == 0) continue;
            fds[count] = {s->fd, POLLOUT, 0};
            streams[count++] = s;
        }
        if (count == 0) return;
        if (::poll(fds, count, wait ? -1 : 0) < 0 && errno != EINTR) fail();
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents & (POLLERR | POLLHUP)) fail();
            if (!(fds[i].revents & POLLOUT)) continue;
            Stream& s = *streams[i];
            const ssize_t n = ::write(s.fd, s.pending.data() + s.sent, s.queued());
            if (n < 0 && errno != EAGAIN && errno != EINTR) fail();
            if (n > 0) s.sent += static_cast<std::size_t>(n);
            if (s.queued() == 0) {
                s.pending.clear();
                s.sent = 0;
            } else if (s.sent > (1u << 20)) {
                s.pending.erase(s.pending.begin(),
                                s.pending.begin() + static_cast<std::ptrdiff_t>(s.sent));
                s.sent = 0;
            }
        }
        wait = video_.queued() > video_limit || sound_.queued() > sound_limit;
    } while (wait);
}

int VideoPipe::wait_for_ffmpeg() {
    close_pipes();
    int status = 0;
    if (ffmpeg_ > 0 && ::waitpid(ffmpeg_, &status, 0) < 0) status = -1;
    ffmpeg_ = -1;
    return status;
}

void VideoPipe::fail() {
    wait_for_ffmpeg();
    const std::string reason = last_line(log_.get());
    throw HostError("ffmpeg failed" + (reason.empty() ? std::string() : ": " + reason));
}

void VideoPipe::finish() {
    resampler_.finish();
    pump(0, 0);
    const int status = wait_for_ffmpeg();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail();
}

}  // namespace host
