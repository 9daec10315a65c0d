#include "host/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {
std::string describe(const std::filesystem::path& path, int error) {
    return path.string() + ": " + std::strerror(error);
}
}  // namespace

OutputFile::OutputFile(std::filesystem::path path) : path_(std::move(path)) {
    // The process id keeps two recorders writing beside each other apart.
    temporary_ = path_;
    temporary_ += ".part-" + std::to_string(::getpid());
    file_ = std::fopen(temporary_.c_str(), "wb");
    if (!file_) throw HostError("cannot write " + describe(path_, errno));
}

OutputFile::~OutputFile() {
    if (file_) {
        std::fclose(file_);
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void OutputFile::write(std::span<const unsigned char> bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        throw HostError("cannot write " + describe(path_, errno));
}

void OutputFile::close() {
    const bool failed = std::ferror(file_) != 0;
    const int flushed = std::fflush(file_);
    const int error = errno;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (failed || flushed != 0 || closed != 0) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        throw HostError("cannot write " + describe(path_, error ? error : EIO));
    }
}

void OutputFile::commit() {
    close();
    std::error_code rename_error;
    std::filesystem::rename(temporary_, path_, rename_error);
    if (rename_error) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        throw HostError("cannot write " + path_.string() + ": " + rename_error.message());
    }
}

bool OutputFile::commit_if_new() {
    close();
    // A second name for the written file fails, and changes nothing, if the name is
    // taken; a rename would replace what is there.
    const int linked = ::link(temporary_.c_str(), path_.c_str());
    const int error = errno;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    if (linked == 0) return true;
    if (error == EEXIST) return false;
    throw HostError("cannot write " + describe(path_, error));
}

}  // namespace host
