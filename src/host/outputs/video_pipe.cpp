#include "host/outputs/video_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/io/interrupt.h"
#include "host/view/colour.h"
#include "host/view/inspected_picture.h"
#include "machine/clock.h"

extern char** environ;

namespace host {

namespace {

// ffmpeg reads the picture from descriptor 3 and the sound from 4, and writes the file
// through 5: the temporary file itself, wherever its folder has gone meanwhile, and
// whether or not it has a name.
constexpr int kVideoFd = 3;
constexpr int kSoundFd = 4;
constexpr int kOutputFd = 5;
// How much may wait in our queues before the run waits for ffmpeg: a few frames, so that
// ffmpeg may read either input ahead of the other without stalling us.
constexpr std::size_t kFrameBytes = machine::Frame::kWidth * machine::Frame::kHeight * 3;
constexpr std::size_t kInspectedBytes = std::size_t{kInspectedWidth} * kInspectedHeight * 3;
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
    if (ends[0] < 0 || ends[1] < 0) {
        for (int i = 0; i < 2; ++i)
            if (ends[i] >= 0) ::close(ends[i]);
        throw HostError(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
}

// The pipes' ends that only ffmpeg keeps; ours once it has them.
struct ChildEnds {
    int video = -1, sound = -1, said = -1, output = -1;
    ~ChildEnds() {
        for (const int fd : {video, sound, said, output})
            if (fd >= 0) ::close(fd);
    }
};

// For an ffmpeg that said nothing.
std::string describe_exit(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "it stopped before the run did";
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    const char* name = WIFSIGNALED(status) ? ::sigabbrev_np(WTERMSIG(status)) : nullptr;
    return name ? std::string("ended by SIG") + name : "no reason given";
}

}  // namespace

VideoPipe::VideoPipe(const std::filesystem::path& path, unsigned fps, bool inspected)
    : file_(path),
      format_{.container = video_container(path), .fps = fps, .inspected = inspected},
      // A few of the small frames; of the inspected ones, a lot larger, two.
      video_slack_(inspected ? 2 * kInspectedBytes : 8 * kFrameBytes),
      inspected_(inspected ? std::make_unique<IndexedImage>(kInspectedWidth, kInspectedHeight)
                           : nullptr),
      resampler_(machine::kSampleRate, kVideoSampleRate, [this](std::span<const std::int16_t> s) {
          std::vector<unsigned char>& out = sound_.pending;
          for (const std::int16_t sample : s) {
              const auto u = static_cast<std::uint16_t>(sample);
              out.push_back(static_cast<unsigned char>(u));
              out.push_back(static_cast<unsigned char>(u >> 8));
          }
      }) {
    // A dead ffmpeg must show up as a failed write that we report, not end us silently.
    ::signal(SIGPIPE, SIG_IGN);

    ChildEnds child;
    int ends[2];
    open_pipe(ends);
    child.video = ends[0];
    video_.fd = ends[1];
    open_pipe(ends);
    child.sound = ends[0];
    sound_.fd = ends[1];
    open_pipe(ends);
    said_fd_ = ends[0];
    child.said = ends[1];
    child.output = ::fcntl(file_.descriptor(), F_DUPFD_CLOEXEC, 10);
    if (child.output < 0)
        throw HostError("cannot write " + file_.name() + ": " + std::strerror(errno));

    // ffmpeg has a process group of its own: Ctrl-C at the terminal is ours to act on, and
    // ffmpeg ends when we end it. The SIGPIPE we ignore is its own again.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, child.said, 2);
    posix_spawn_file_actions_adddup2(&actions, child.video, kVideoFd);
    posix_spawn_file_actions_adddup2(&actions, child.sound, kSoundFd);
    posix_spawn_file_actions_adddup2(&actions, child.output, kOutputFd);

    std::vector<std::string> arguments = ffmpeg_arguments(
        format_, "file:/proc/self/fd/" + std::to_string(kOutputFd), kVideoFd, kSoundFd);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int error =
        ::posix_spawnp(&ffmpeg_, "ffmpeg", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        ffmpeg_ = -1;
        ::close(said_fd_);
        if (error == ENOENT)
            throw HostError("--video needs ffmpeg, and there is no ffmpeg on PATH");
        throw HostError(std::string("cannot start ffmpeg: ") + std::strerror(error));
    }
    for (const int fd : {video_.fd, sound_.fd, said_fd_}) ::fcntl(fd, F_SETFL, O_NONBLOCK);
    // Readable once ffmpeg has ended. Without it (a kernel before 5.3) its end is looked
    // for every tenth of a second instead. (glibc's own pidfd_open, from 2.36, is declared
    // there without C linkage.)
    exited_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, ffmpeg_, 0));
}

VideoPipe::~VideoPipe() {
    close_pipes();
    if (ffmpeg_ > 0) {
        // The file is not wanted: nothing is gained by letting ffmpeg end it well, and
        // whatever it started goes with it.
        ::kill(-ffmpeg_, SIGKILL);
        int status;
        while (::waitpid(ffmpeg_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    for (const int fd : {exited_fd_, said_fd_})
        if (fd >= 0) ::close(fd);
}

void VideoPipe::Stream::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void VideoPipe::close_pipes() {
    video_.close();
    sound_.close();
}

std::uint64_t VideoPipe::copies_of(machine::Cycles retrace_cycle) {
    if (!started_) {
        // The frame was shown from the start of the retrace before the one that ended it.
        const std::uint64_t vga_frame = machine::dot_at(retrace_cycle) / machine::kDotsPerFrame;
        const machine::Cycles shown_from = machine::retrace_start(vga_frame - 1);
        first_sample_ = (shown_from + machine::kCyclesPerSample - 1) / machine::kCyclesPerSample;
        if (format_.fps != 0) frame_rate_.emplace(shown_from, format_.fps);
        started_ = true;
    }
    return frame_rate_ ? frame_rate_->copies(retrace_cycle) : 1;
}

void VideoPipe::send(std::span<const unsigned char> rgb, std::uint64_t copies) {
    for (std::uint64_t copy = 0; copy < copies; ++copy) {
        video_.pending.insert(video_.pending.end(), rgb.begin(), rgb.end());
        pump(video_slack_, kSoundSlack);
    }
}

void VideoPipe::add_frame(const machine::Frame& frame) {
    const std::uint64_t copies = copies_of(frame.retrace_cycle);
    if (copies == 0) return;
    const std::array<Rgb8, 16> colours = shown_colours(frame);
    rgb_.resize(kFrameBytes);
    unsigned char* p = rgb_.data();
    for (std::uint8_t value : frame.pixels) {
        const Rgb8 c = colours[value & 15];
        *p++ = c.r;
        *p++ = c.g;
        *p++ = c.b;
    }
    send(rgb_, copies);
}

void VideoPipe::add_frame(const InspectedFrame& inspected) {
    const std::uint64_t copies = copies_of(inspected.frame.retrace_cycle);
    if (copies == 0) return;
    compose_inspected(inspected.frame, inspected.panel, *inspected_);
    rgb_.resize(kInspectedBytes);
    unsigned char* p = rgb_.data();
    for (const std::uint8_t index : inspected_->pixels) {
        const Rgb8 c = inspected.palette[index];
        *p++ = c.r;
        *p++ = c.g;
        *p++ = c.b;
    }
    send(rgb_, copies);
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
    pump(video_slack_, kSoundSlack);
}

void VideoPipe::pump(std::size_t video_limit, std::size_t sound_limit) {
    for (;;) {
        const bool wait = video_.queued() > video_limit || sound_.queued() > sound_limit;
        pollfd fds[5];
        Stream* streams[2];
        nfds_t pipes = 0;
        for (Stream* s : {&video_, &sound_}) {
            if (s->queued() == 0) continue;
            fds[pipes] = {s->fd, POLLOUT, 0};
            streams[pipes++] = s;
        }
        fds[pipes] = {said_fd_, POLLIN, 0};
        fds[pipes + 1] = {exited_fd_, POLLIN, 0};
        fds[pipes + 2] = {interrupt_fd(), POLLIN, 0};
        if (::poll(fds, pipes + 3, wait ? -1 : 0) < 0 && errno != EINTR) fail();
        throw_if_interrupted();
        if (fds[pipes].revents) listen();
        // It may go on living without reading any more (a full disk leaves it so), and
        // need not be waited for.
        if (complained()) throw HostError(failure(0));
        // ffmpeg ending before its input did has failed, whatever it says.
        if (fds[pipes + 1].revents) fail();
        for (nfds_t i = 0; i < pipes; ++i) {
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
        if (!wait) return;
    }
}

void VideoPipe::listen() {
    // The start is what says why; an ffmpeg that goes on and on is not kept in full.
    constexpr std::size_t kKept = 4096;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(said_fd_, buffer, sizeof buffer)) > 0) {
        const std::size_t room = said_.size() < kKept ? kKept - said_.size() : 0;
        said_.append(buffer, std::min(static_cast<std::size_t>(n), room));
    }
    if (n == 0) {  // ffmpeg, and all it started, are done with it
        ::close(said_fd_);
        said_fd_ = -1;
    }
}

int VideoPipe::wait_for_ffmpeg() {
    close_pipes();
    if (ffmpeg_ <= 0) return -1;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(ffmpeg_, &status, WNOHANG);
        if (done == ffmpeg_) {
            ffmpeg_ = -1;
            if (said_fd_ >= 0) listen();
            return status;
        }
        if (done < 0 && errno != EINTR) {
            ffmpeg_ = -1;
            throw HostError(std::string("cannot wait for ffmpeg: ") + std::strerror(errno));
        }
        throw_if_interrupted();
        pollfd fds[] = {
            {exited_fd_, POLLIN, 0}, {said_fd_, POLLIN, 0}, {interrupt_fd(), POLLIN, 0}};
        ::poll(fds, 3, exited_fd_ >= 0 ? -1 : 100);
        if (fds[1].revents) listen();
    }
}

std::string VideoPipe::failure(int status) const {
    // ffmpeg's first line is the cause; the lines after it are what followed from it
    // ("Conversion failed!", "Error initializing output stream 0:0 --").
    std::size_t start = said_.find_first_not_of(" \t\r\n");
    std::string reason;
    if (start != std::string::npos) {
        reason = said_.substr(start, said_.find_first_of("\r\n", start) - start);
        while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back())))
            reason.pop_back();
    }
    return file_.path().string() +
           ": ffmpeg failed: " + (reason.empty() ? describe_exit(status) : reason);
}

void VideoPipe::fail() { throw HostError(failure(wait_for_ffmpeg())); }

void VideoPipe::finish() {
    resampler_.finish();
    pump(0, 0);
    const int status = wait_for_ffmpeg();
    if (complained() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw HostError(failure(status));
    // An ffmpeg that says it succeeded is believed only as far as the file bears it out
    // (a broken build, or a wrapper in its place, has exited 0 having written nothing).
    std::array<unsigned char, kContainerHeaderBytes> start{};
    const ssize_t got = ::pread(file_.descriptor(), start.data(), start.size(), 0);
    if (got <= 0)
        throw HostError(file_.path().string() + ": ffmpeg failed: it ended well and wrote nothing");
    if (!has_container_header(format_.container,
                              std::span(start).first(static_cast<std::size_t>(got))))
        throw HostError(file_.path().string() + ": ffmpeg failed: what it wrote is no " +
                        container_name(format_.container) + " file");
}

}  // namespace host
