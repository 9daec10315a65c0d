#include "host/outputs/frame_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/formats/png_writer.h"
#include "host/io/temporaries.h"

namespace host {

NewFolder::NewFolder(std::filesystem::path directory, const std::string& option)
    : directory_(std::move(directory)) {
    // "frames/" names the directory "frames", and the temporary one goes beside it.
    if (!directory_.has_filename()) directory_ = directory_.parent_path();
    std::error_code error;
    if (std::filesystem::is_symlink(directory_, error))
        directory_ = std::filesystem::weakly_canonical(directory_, error);
    const std::filesystem::path parent =
        directory_.has_parent_path() ? directory_.parent_path() : ".";
    name_ = directory_.filename().string();
    try {
        folder_ = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) throw cannot("write", errno);
        remove_stale_temporaries(folder_, name_, true, directory_.parent_path().string());
        struct stat status {};
        if (::fstatat(folder_, name_.c_str(), &status, 0) == 0) {
            const auto refused = UsageError(option + " " + directory_.string() +
                                            ": exists and is not an empty directory");
            if (!S_ISDIR(status.st_mode)) throw refused;
            existing_ = ::openat(folder_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (existing_ < 0) throw cannot("write", errno);
            remove_stale_temporaries(existing_, name_, true, directory_.string());
            if (!names_in(existing_).empty()) throw refused;
        }
        temporary_ = temporary_name(name_, Temporary::part, ::getpid(), name_max(home()));
        if (::mkdirat(home(), temporary_.c_str(), 0777) != 0) {
            const int made = errno;
            temporary_.clear();
            throw cannot("write", made);
        }
        parts_ = ::openat(home(), temporary_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parts_ < 0) throw cannot("write", errno);
        hold_temporary(parts_);
    } catch (...) {
        release();
        throw;
    }
}

NewFolder::~NewFolder() { release(); }

void NewFolder::release() noexcept {
    if (!placed_ && parts_ >= 0) remove_folder_of_files(home(), temporary_, parts_);
    for (int* fd : {&parts_, &existing_, &folder_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

HostError NewFolder::cannot(const std::string& what, int error) const {
    return HostError("cannot " + what + " " + directory_.string() + ": " + std::strerror(error));
}

FrameDirectory::FrameDirectory(std::filesystem::path directory, PngShape shape)
    : NewFolder(std::move(directory), "--frames"), shape_(shape) {
    listing_ = "frame\tretrace_cycle\tstart_address\n";
}

std::string FrameDirectory::file_name(std::uint64_t frame_number) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png",
                  static_cast<unsigned long long>(frame_number));
    return name;
}

std::filesystem::path NewFolder::path_of(const std::string& name) const {
    const std::filesystem::path home_path =
        existing_ >= 0 ? directory_
                       : (directory_.has_parent_path() ? directory_.parent_path() : ".");
    return home_path / temporary_ / name;
}

// Within a folder that is itself the temporary, a file needs no temporary name of its own.
void NewFolder::write_file(const std::string& name, std::span<const unsigned char> bytes) const {
    const int fd = ::openat(parts_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    int error = fd < 0 ? errno : 0;
    for (std::size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            error = errno;
    }
    if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
    if (error != 0)
        throw HostError("cannot write " + (directory_ / name).string() + ": " +
                        std::strerror(error));
}

void FrameDirectory::add(const machine::Frame& frame, WorkerPool& encoders) {
    // The listener's frame is gone when it returns: the worker gets a copy.
    auto copy = std::make_shared<const machine::Frame>(frame);
    encoders.submit(
        [copy, shape = shape_] { return encode_png(*copy, shape); },
        [this, name = file_name(frame.number)](WorkerPool::Bytes png) { write_file(name, png); });
    list(frame);
}

void FrameDirectory::add(const InspectedFrame& inspected, WorkerPool& encoders) {
    auto copy = std::make_shared<const InspectedFrame>(inspected);
    encoders.submit([copy] { return encode_png(*copy); },
                    [this, name = file_name(inspected.frame.number)](WorkerPool::Bytes png) {
                        write_file(name, png);
                    });
    list(inspected.frame);
}

void FrameDirectory::list(const machine::Frame& frame) {
    listing_ += std::to_string(frame.number) + '\t' + std::to_string(frame.retrace_cycle) + '\t' +
                std::to_string(frame.start_address) + '\n';
}

void FrameDirectory::finish() {
    write_file("frames.tsv",
               std::span(reinterpret_cast<const unsigned char*>(listing_.data()), listing_.size()));
}

void NewFolder::place() {
    if (existing_ < 0) {
        if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
            throw cannot("write", errno);
        placed_ = true;
        return;
    }
    for (const std::string& file : names_in(parts_)) {
        if (::renameat(parts_, file.c_str(), existing_, file.c_str()) != 0) {
            const int error = errno;
            placed_ = true;
            take_back();
            throw cannot("write", error);
        }
        moved_.push_back(file);
    }
    ::unlinkat(existing_, temporary_.c_str(), AT_REMOVEDIR);
    placed_ = true;
}

void NewFolder::take_back() noexcept {
    if (!placed_) return;
    if (existing_ < 0) {
        // Back to its temporary name, for the destructor to remove.
        if (::renameat(folder_, name_.c_str(), folder_, temporary_.c_str()) != 0) {
            const int whole = ::openat(folder_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (whole >= 0) remove_folder_of_files(folder_, name_, whole);
            if (whole >= 0) ::close(whole);
        }
    } else {
        // The folder was empty before: the files go back where they were written, or go.
        for (const std::string& file : moved_)
            if (::renameat(existing_, file.c_str(), parts_, file.c_str()) != 0)
                ::unlinkat(existing_, file.c_str(), 0);
        moved_.clear();
    }
    placed_ = false;
}

}  // namespace host
