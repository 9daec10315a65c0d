// An output file that appears only when it is complete: written under a temporary name
// beside its final one, renamed into place by commit(), removed if never committed.
#pragma once

#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace host {

// A failure of the host (a path that cannot be written, a full disk): exit code 1.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bad usage or bad input: exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OutputFile {
public:
    explicit OutputFile(std::filesystem::path path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::span<const unsigned char> bytes);
    void write(std::string_view text) {
        write(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    }
    std::FILE* stream() { return file_; }
    const std::filesystem::path& temporary_path() const { return temporary_; }
    const std::filesystem::path& path() const { return path_; }
    // Flushes, closes and renames into place; throws HostError if any of it failed.
    void commit();
    // The same, but a file already at the path stays as it is: then the written one is
    // removed and the answer is false.
    bool commit_if_new();

private:
    void close();  // throws HostError, and removes the written file, if writing failed

    std::filesystem::path path_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
};

}  // namespace host
