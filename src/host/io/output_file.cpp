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

#include "host/io/interrupt.h"
#include "host/io/temporaries.h"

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

// Where a target written in place keeps its bytes until it is committed: as a file without
// a name, which nothing of outlives the process, however it ends.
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
            throw_if_interrupted();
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
    try {
        if (path_ == "-") {
            target_fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
            if (target_fd_ < 0) throw cannot(errno);
            open_aside();
            return;
        }
        if (!path_.has_filename()) throw cannot(EISDIR);
        const Target followed = follow(path_);
        target_ = followed.path;
        if (followed.descriptor >= 0) {
            target_fd_ = ::fcntl(followed.descriptor, F_DUPFD_CLOEXEC, 3);
            if (target_fd_ < 0) throw cannot(errno);
            open_aside();
            return;
        }
        const fs::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
        directory_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (directory_ < 0) throw cannot(errno);
        name_ = target_.filename().string();
        struct stat status {};
        const bool exists = ::fstatat(directory_, name_.c_str(), &status, 0) == 0;
        if (exists && S_ISDIR(status.st_mode)) throw cannot(EISDIR);
        if (exists && !S_ISREG(status.st_mode)) {
            // A FIFO's open waits for its reader, as any writer's would.
            target_fd_ = ::openat(directory_, name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (target_fd_ < 0) throw cannot(errno);
            open_aside();
            return;
        }
        // A file kept from being written is refused, as cp refuses it (root may write any,
        // as root's cp does).
        if (exists && ::faccessat(directory_, name_.c_str(), W_OK, AT_EACCESS) != 0)
            throw cannot(errno);
        if (exists) replaced_ = Replaced{status.st_mode & 07777, status.st_uid, status.st_gid};

        std::error_code ignored;
        const fs::path shown = (fs::is_symlink(path_, ignored) ? target_ : path_).parent_path();
        remove_stale_temporaries(directory_, name_, false, shown.string());
        temporary_ = temporary_name(name_, Temporary::part, ::getpid(), name_max(directory_));
        // No wider than the file it replaces while it is written; its own mode once placed.
        const mode_t mode = replaced_ ? (replaced_->mode & 0777) | S_IRUSR | S_IWUSR : 0666;
        const int fd = ::openat(directory_, temporary_.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            const int error = errno;
            temporary_.clear();  // someone else's
            throw cannot(error);
        }
        hold_temporary(fd);
        file_ = ::fdopen(fd, "w+b");
        if (!file_) {
            const int error = errno;
            ::close(fd);
            throw cannot(error);
        }
    } catch (...) {
        release();
        throw;
    }
}

void OutputFile::open_aside() {
    in_place_ = true;
    std::string name_template = (temporary_directory() / "retrace-XXXXXX").string();
    const int fd = ::mkostemp(name_template.data(), O_CLOEXEC);
    if (fd >= 0) {
        ::unlink(name_template.c_str());
        file_ = ::fdopen(fd, "w+b");
    }
    if (!file_) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        throw HostError("cannot make a temporary file in " + temporary_directory().string() +
                        " for " + name() + ": " + reason(error));
    }
}

OutputFile::~OutputFile() { release(); }

void OutputFile::release() noexcept {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty() && !placed_) ::unlinkat(directory_, temporary_.c_str(), 0);
    settle();
    if (target_fd_ >= 0) ::close(target_fd_);
    target_fd_ = -1;
    if (directory_ >= 0) ::close(directory_);
    directory_ = -1;
}

std::string OutputFile::name() const { return path_ == "-" ? "standard output" : path_.string(); }

HostError OutputFile::cannot(int error) const {
    return HostError("cannot write " + name() + ": " + reason(error));
}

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
    if (finished_) {
        if (error_ != 0) throw failure();
        return;
    }
    finished_ = true;
    bool failed = std::ferror(file_) != 0 || error_ != 0;
    if (std::fflush(file_) != 0) {
        if (error_ == 0) error_ = errno;
        failed = true;
    }
    // A target written in place is copied from the temporary, which has no other name.
    if (!in_place_) {
        if (!failed && !keep_mode_and_owner()) failed = true;
        if (std::fclose(file_) != 0) {
            if (error_ == 0) error_ = errno;
            failed = true;
        }
        file_ = nullptr;
    }
    if (failed && error_ == 0) error_ = EIO;
    if (failed) throw failure();
}

bool OutputFile::keep_mode_and_owner() {
    if (!replaced_) return true;
    const int fd = ::fileno(file_);
    // The owner first, since a change of owner clears the set-ID bits that the mode sets.
    // Where the process may not give the file away, it may still give it the group.
    if (::fchown(fd, replaced_->owner, replaced_->group) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), replaced_->group) != 0) {
        // Ours, then, as a file the user makes anew would be.
    }
    // A set-ID bit goes only with the owner or group it named: on a file that stayed ours,
    // it would run the program as us.
    mode_t mode = replaced_->mode;
    struct stat now {};
    const bool known = ::fstat(fd, &now) == 0;
    if (!known || now.st_uid != replaced_->owner) mode &= ~mode_t{S_ISUID};
    if (!known || now.st_gid != replaced_->group) mode &= ~mode_t{S_ISGID};
    if (::fchmod(fd, mode) == 0) return true;
    if (error_ == 0) error_ = errno;
    return false;
}

void OutputFile::copy_to_target() {
    char buffer[1 << 16];
    int error = 0;
    const PipeSignalHeld held;
    // Ctrl-C ends a wait for a reader that has stopped reading, too.
    const InterruptsEndWaits waits;
    const int source = ::fileno(file_);
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(source, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) error = errno;
            break;
        }
        at += got;
        for (ssize_t sent = 0; sent < got && error == 0;) {
            throw_if_interrupted();
            const ssize_t n =
                ::write(target_fd_, buffer + sent, static_cast<std::size_t>(got - sent));
            if (n > 0)
                sent += n;
            else if (n < 0 && errno != EINTR)
                error = errno;
        }
        if (error != 0) break;
    }
    std::fclose(file_);
    file_ = nullptr;
    if (::close(target_fd_) != 0 && error == 0) error = errno;
    target_fd_ = -1;
    if (error == EPIPE) throw PipeClosed(cannot(error).what());
    if (error != 0) throw cannot(error);
}

void OutputFile::place() {
    finish();
    if (!can_take_back()) {
        copy_to_target();
        placed_ = true;
        return;
    }
    if (replaced_) {
        // The file that the rename replaces keeps a second name, for take_back(); where the
        // file system has no such names, it is moved aside for the moment instead.
        backup_ = temporary_name(name_, Temporary::old, ::getpid(), name_max(directory_));
        ::unlinkat(directory_, backup_.c_str(), 0);
        if (::linkat(directory_, name_.c_str(), directory_, backup_.c_str(), 0) != 0) {
            moved_aside_ = ::renameat(directory_, name_.c_str(), directory_, backup_.c_str()) == 0;
            if (!moved_aside_) backup_.clear();
        }
    }
    if (::renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) != 0) {
        const int error = errno;
        if (moved_aside_) ::renameat(directory_, backup_.c_str(), directory_, name_.c_str());
        moved_aside_ = false;
        backup_.clear();
        settle();
        throw cannot(error);
    }
    placed_ = true;
}

void OutputFile::take_back() noexcept {
    if (!placed_ || !can_take_back()) return;
    if (!backup_.empty()) {
        ::renameat(directory_, backup_.c_str(), directory_, name_.c_str());
        backup_.clear();
    } else {
        ::unlinkat(directory_, name_.c_str(), 0);
    }
    placed_ = false;
    temporary_.clear();  // gone with the name it was placed at
}

void OutputFile::settle() noexcept {
    if (!backup_.empty()) ::unlinkat(directory_, backup_.c_str(), 0);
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
    const int linked = ::linkat(directory_, temporary_.c_str(), directory_, name_.c_str(), 0);
    const int error = errno;
    ::unlinkat(directory_, temporary_.c_str(), 0);
    temporary_.clear();
    if (linked == 0) return true;
    if (error == EEXIST) return false;
    throw cannot(error);
}

}  // namespace host
