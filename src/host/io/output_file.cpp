#include "host/io/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace host {

namespace fs = std::filesystem;

namespace {

// Enough links followed to be sure there is a loop, as the kernel counts.
constexpr int kMaxLinks = 40;

struct Target {
    fs::path path;
    int descriptor = -1;  // one of ours that the path names (/dev/stdout, /dev/fd/1)
};

// The descriptors of this process, as /proc shows them.
bool is_own_descriptor_directory(const fs::path& directory) {
    return directory == "/proc/self/fd" ||
           directory == fs::path("/proc") / std::to_string(::getpid()) / "fd";
}

// The file that `given` leads to, following its symbolic links one at a time: a link in
// /proc/self/fd names a descriptor, not a file (a pipe's is "pipe:[N]"), and that
// descriptor is the target.
Target follow(const fs::path& given) {
    std::error_code error;
    fs::path at = fs::absolute(given, error);
    if (error) return {given};
    for (int links = 0; links < kMaxLinks; ++links) {
        fs::path parent = fs::weakly_canonical(at.parent_path(), error);
        if (error) parent = at.parent_path();
        at = parent / at.filename();
        if (is_own_descriptor_directory(parent)) {
            const std::string number = at.filename().string();
            char* end = nullptr;
            const long fd = std::strtol(number.c_str(), &end, 10);
            if (!number.empty() && *end == '\0' && fd >= 0) return {at, static_cast<int>(fd)};
        }
        if (!fs::is_symlink(at, error)) return {at};
        const fs::path link = fs::read_symlink(at, error);
        if (error) return {at};
        at = link.is_absolute() ? link : parent / link;
    }
    return {at};  // opening it tells of the loop
}

std::string reason(int error) { return std::strerror(error); }

// A reader that went away (`| head`) is a failure to report, and to take the outputs
// already placed back for, not the end of the process: SIGPIPE waits while this lasts,
// and one raised meanwhile is dropped.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~PipeSignalHeld() {
        const timespec now{};
        while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t previous_{};
};

// Where a target written in place keeps its bytes until it is committed.
fs::path temporary_directory() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

}  // namespace

void commit_together(const std::vector<Output*>& outputs) {
    for (Output* output : outputs) output->finish();
    std::vector<Output*> order = outputs;
    std::stable_partition(order.begin(), order.end(),
                          [](const Output* output) { return output->can_take_back(); });
    std::vector<Output*> placed;
    try {
        for (Output* output : order) {
            output->place();
            placed.push_back(output);
        }
    } catch (...) {
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) (*it)->take_back();
        throw;
    }
    for (Output* output : order) output->settle();
}

OutputFile::OutputFile(fs::path path) : path_(std::move(path)) {
    int target = -1;
    if (path_ == "-") {
        target = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (target < 0) throw HostError("cannot write " + name() + ": " + reason(errno));
    } else {
        if (!path_.has_filename())
            throw HostError("cannot write " + name() + ": " + reason(EISDIR));
        const Target followed = follow(path_);
        target_ = followed.path;
        struct stat status {};
        const bool exists = ::stat(target_.c_str(), &status) == 0;
        if (followed.descriptor >= 0) {
            target = ::fcntl(followed.descriptor, F_DUPFD_CLOEXEC, 3);
        } else if (exists && S_ISDIR(status.st_mode)) {
            throw HostError("cannot write " + name() + ": " + reason(EISDIR));
        } else if (exists && !S_ISREG(status.st_mode)) {
            // A FIFO's open waits for its reader, as any writer's would.
            target = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        } else {
            temporary_ = target_;
            // The process id keeps two recorders writing beside each other apart.
            temporary_ += ".part-" + std::to_string(::getpid());
            file_ = std::fopen(temporary_.c_str(), "w+b");
            if (!file_) throw HostError("cannot write " + name() + ": " + reason(errno));
            return;
        }
        if (target < 0) throw HostError("cannot write " + name() + ": " + reason(errno));
    }

    target_fd_ = target;
    in_place_ = true;
    std::string name_template = (temporary_directory() / "retrace-XXXXXX").string();
    const int fd = ::mkostemp(name_template.data(), O_CLOEXEC);
    if (fd >= 0) {
        temporary_ = name_template;
        file_ = ::fdopen(fd, "w+b");
        if (!file_) ::close(fd);
    }
    if (!file_) {
        const int error = errno;
        ::close(target_fd_);
        if (fd >= 0) ::unlink(temporary_.c_str());
        throw HostError("cannot make a temporary file in " + temporary_directory().string() +
                        " for " + name() + ": " + reason(error));
    }
}

OutputFile::~OutputFile() {
    if (file_) std::fclose(file_);
    if (!placed_ || in_place_) ::unlink(temporary_.c_str());
    if (target_fd_ >= 0) ::close(target_fd_);
    settle();
}

std::string OutputFile::name() const { return path_ == "-" ? "standard output" : path_.string(); }

bool OutputFile::try_write(const void* bytes, std::size_t count) {
    if (count == 0 || std::fwrite(bytes, 1, count, file_) == count) return true;
    if (error_ == 0) error_ = errno;
    return false;
}

std::int64_t OutputFile::try_seek(std::int64_t offset, int whence) {
    if (::fseeko(file_, static_cast<off_t>(offset), whence) == 0) return ::ftello(file_);
    if (error_ == 0) error_ = errno;
    return -1;
}

void OutputFile::write(std::span<const unsigned char> bytes) {
    if (!try_write(bytes.data(), bytes.size())) throw failure();
}

HostError OutputFile::failure(std::string_view fallback) const {
    return HostError("cannot write " + name() + ": " +
                     (error_ != 0 ? reason(error_) : std::string(fallback)));
}

void OutputFile::finish() {
    // A file that failed once stays failed, however often it is finished.
    if (!file_) {
        if (error_ != 0) throw failure();
        return;
    }
    bool failed = std::ferror(file_) != 0 || error_ != 0;
    if (std::fflush(file_) != 0) {
        if (error_ == 0) error_ = errno;
        failed = true;
    }
    if (std::fclose(file_) != 0) {
        if (error_ == 0) error_ = errno;
        failed = true;
    }
    file_ = nullptr;
    if (failed && error_ == 0) error_ = EIO;
    if (failed) throw failure();
}

void OutputFile::copy_to_target() {
    const int source = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) throw HostError("cannot read " + temporary_.string() + ": " + reason(errno));
    char buffer[1 << 16];
    int error = 0;
    const PipeSignalHeld held;
    for (;;) {
        const ssize_t got = ::read(source, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) error = errno;
            break;
        }
        for (ssize_t sent = 0; sent < got && error == 0;) {
            const ssize_t n =
                ::write(target_fd_, buffer + sent, static_cast<std::size_t>(got - sent));
            if (n > 0)
                sent += n;
            else if (n < 0 && errno != EINTR)
                error = errno;
        }
        if (error != 0) break;
    }
    ::close(source);
    if (::close(target_fd_) != 0 && error == 0) error = errno;
    target_fd_ = -1;
    if (error != 0) throw HostError("cannot write " + name() + ": " + reason(error));
}

void OutputFile::place() {
    finish();
    if (!can_take_back()) {
        copy_to_target();
        placed_ = true;
        return;
    }
    // A second name keeps the file that the rename replaces, for take_back(); where the
    // file system has no such names, a failed run loses it, as a plain rename would.
    fs::path backup = target_;
    backup += ".old-" + std::to_string(::getpid());
    ::unlink(backup.c_str());
    if (::link(target_.c_str(), backup.c_str()) == 0) backup_ = backup;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        settle();
        throw HostError("cannot write " + name() + ": " + reason(error));
    }
    placed_ = true;
}

void OutputFile::take_back() noexcept {
    if (!placed_ || !can_take_back()) return;
    if (!backup_.empty()) {
        ::rename(backup_.c_str(), target_.c_str());
        backup_.clear();
    } else {
        ::unlink(target_.c_str());
    }
    placed_ = false;
}

void OutputFile::settle() noexcept {
    if (!backup_.empty()) ::unlink(backup_.c_str());
    backup_.clear();
}

void OutputFile::commit() {
    finish();
    place();
    settle();
}

bool OutputFile::commit_if_new() {
    finish();
    // A second name for the written file fails, and changes nothing, if the name is
    // taken; a rename would replace what is there.
    const int linked = ::link(temporary_.c_str(), target_.c_str());
    const int error = errno;
    ::unlink(temporary_.c_str());
    if (linked == 0) return true;
    if (error == EEXIST) return false;
    throw HostError("cannot write " + name() + ": " + reason(error));
}

}  // namespace host
