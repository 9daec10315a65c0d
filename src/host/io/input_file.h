// A file named as an input on the command line, read in bounded pieces: a directory, a
// path that will not open, a device that never ends or a file far larger than its reader
// can use is refused with one line naming it, before any of it is held in memory. "-" is
// standard input, as it is standard output among the outputs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The input as messages name it: "standard input" for "-".
std::string input_name(const std::filesystem::path& path);

class InputFile {
public:
    // Throws UsageError, naming the file, if it will not open or is a directory.
    explicit InputFile(std::filesystem::path path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads on into `bytes` until it holds `target` bytes or the file ends; a read that
    // fails is a HostError.
    void fill_to(std::vector<std::uint8_t>& bytes, std::size_t target);
    // As much of `buffer` as the file has left: short only at its end.
    std::size_t read(std::span<std::uint8_t> buffer);
    // A regular file's size, known before reading; none for a pipe or a device.
    std::optional<std::uintmax_t> size() const { return size_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::optional<std::uintmax_t> size_;
};

// Makes room in `bytes` for `more` bytes on the way to `target`, doubling as a vector
// does but never past `target`: what a read capped at a limit holds stays within it.
void reserve_towards(std::vector<std::uint8_t>& bytes, std::size_t more, std::size_t target);

// The whole of a file that a reader can use only up to `limit` bytes: a longer one is a
// UsageError that reads "<file> <too_long>", found before it is read when it is a
// regular file.
std::vector<std::uint8_t> read_input_file(const std::filesystem::path& file, std::size_t limit,
                                          std::string_view too_long);

}  // namespace host
