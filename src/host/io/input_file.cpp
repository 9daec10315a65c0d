#include "host/io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "host/io/errors.h"

namespace host {

namespace {

// A read's size: enough that a large file costs few calls, small enough that what is
// held never runs far past the limit being read to.
constexpr std::size_t kPiece = 1 << 20;

std::string cannot_read(const std::filesystem::path& path, int error) {
    return "cannot read " + input_name(path) + ": " + std::strerror(error);
}

}  // namespace

std::string input_name(const std::filesystem::path& path) {
    return path == "-" ? "standard input" : path.string();
}

InputFile::InputFile(std::filesystem::path path) : path_(std::move(path)) {
    fd_ = path_ == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3)
                       : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that will not open is one the user named wrongly.
    if (fd_ < 0) throw UsageError(cannot_read(path_, errno));
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        const int error = errno;
        ::close(fd_);
        throw HostError(cannot_read(path_, error));
    }
    if (S_ISDIR(status.st_mode)) {
        ::close(fd_);
        throw UsageError(cannot_read(path_, EISDIR));
    }
    if (S_ISREG(status.st_mode)) size_ = static_cast<std::uintmax_t>(status.st_size);
}

InputFile::~InputFile() { ::close(fd_); }

std::size_t InputFile::read(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ::ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw HostError(cannot_read(path_, errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void InputFile::fill_to(std::vector<std::uint8_t>& bytes, std::size_t target) {
    // A regular file's size says how much will come (and one byte more shows its end), so
    // the bytes are copied once.
    if (size_)
        bytes.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(*size_ + 1, target)));
    while (bytes.size() < target) {
        const std::size_t had = bytes.size();
        const std::size_t want = std::min(kPiece, target - had);
        reserve_towards(bytes, want, target);
        bytes.resize(had + want);
        const std::size_t n = read(std::span(bytes).subspan(had));
        bytes.resize(had + n);
        if (n < want) break;  // the end of the file
    }
}

void reserve_towards(std::vector<std::uint8_t>& bytes, std::size_t more, std::size_t target) {
    const std::size_t need = bytes.size() + more;
    if (need <= bytes.capacity()) return;
    bytes.reserve(std::min(target, std::max({need, 2 * bytes.capacity(), kPiece})));
}

std::vector<std::uint8_t> read_input_file(const std::filesystem::path& file, std::size_t limit,
                                          std::string_view too_long) {
    InputFile input(file);
    const std::string refusal = input_name(file) + " " + std::string(too_long);
    if (input.size() && *input.size() > limit) throw UsageError(refusal);
    std::vector<std::uint8_t> bytes;
    input.fill_to(bytes, limit);
    // One byte more, read aside, so that what is kept never grows past the limit.
    std::vector<std::uint8_t> beyond;
    input.fill_to(beyond, 1);
    if (!beyond.empty()) throw UsageError(refusal);
    return bytes;
}

}  // namespace host
