// An output file that appears only when it is complete, and not at all if the run fails.
// A regular file, or a name not yet taken, is written under a temporary name beside its
// final one and renamed into place; the folder is held open from the start, so that a
// folder renamed during the run takes the output with it. A file that is replaced keeps
// its mode, and its owner and group where the process may set them; one the user may not
// write is refused, as cp refuses it. Anything else that can be written (a character
// device, a FIFO, a terminal, "-" for standard output) is never replaced: the bytes wait
// in an unnamed temporary file and are copied to it when committed. A symbolic link is
// followed, and the file it leads to is the one written. Whatever the target, stream() is
// a seekable file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/io/errors.h"

namespace host {

// One output of several that are put in place together (commit_together): finished
// first, every one, so that what can still fail has failed before any is in place.
class Output {
public:
    virtual void finish() = 0;  // throws HostError
    virtual void place() = 0;   // throws HostError; after finish()
    // Undoes place(): what was at the name before is back, or the name is free again.
    virtual void take_back() noexcept = 0;
    // The last step, once every output is in place.
    virtual void settle() noexcept {}
    // False for a target that was written to and cannot be unwritten.
    virtual bool can_take_back() const { return true; }

protected:
    ~Output() = default;
};

// Finishes every output, then places each, those that cannot be taken back last; if one
// fails, or an interrupt comes before the last is placed, those placed before are taken
// back and its HostError (or Interrupted) is thrown. Once the last is placed, the outputs
// are the run's, whatever comes after.
void commit_together(const std::vector<Output*>& outputs);

class OutputFile final : public Output {
public:
    // Throws HostError if the target cannot be written (a directory, or a file the user
    // may not write, among them), so that a bad path fails before the work that would
    // fill it. The temporaries of runs that were killed are cleared away first.
    explicit OutputFile(std::filesystem::path path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::span<const unsigned char> bytes);  // throws HostError
    void write(std::string_view text) {
        write(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    }
    // The same for writers called back from C, which must not throw: false if it failed,
    // and the reason is kept for failure().
    bool try_write(const void* bytes, std::size_t count);
    // fseeko() on stream(), whose flush may fail as a write does; the new offset or -1.
    std::int64_t try_seek(std::int64_t offset, int whence);
    // The error to throw for a write that failed, with the reason if one is known.
    HostError failure(std::string_view fallback = "Input/output error") const;

    std::FILE* stream() { return file_; }
    // The descriptor of the temporary file, until finish(): another process (ffmpeg) may
    // write it instead of us, as /proc/self/fd/N of its own.
    int descriptor() const { return ::fileno(file_); }
    const std::filesystem::path& path() const { return path_; }
    // The path as messages name it.
    std::string name() const;

    // Flushes and closes the temporary file; throws HostError if writing failed.
    void finish() override;
    void place() override;
    void take_back() noexcept override;
    void settle() noexcept override;
    bool can_take_back() const override { return !in_place_; }

    // finish(), place() and settle() for an output on its own.
    void commit();
    // The same, but a file already at the path stays as it is: then the written one is
    // removed and the answer is false. For a regular file only.
    bool commit_if_new();

private:
    // What the file it replaces was, to be again.
    struct Replaced {
        mode_t mode;
        uid_t owner;
        gid_t group;
    };
    void open_aside();
    bool keep_mode_and_owner();  // false, with error_, if the mode could not be set
    void copy_to_target();
    void release() noexcept;
    HostError cannot(int error) const;

    std::filesystem::path path_;    // as given
    std::filesystem::path target_;  // what it leads to, links followed
    int directory_ = -1;            // the target's folder, held (O_PATH)
    std::string name_;              // the target's name in it
    std::string temporary_;         // the temporary's name there; none for a target in place
    std::string backup_;            // the name the replaced file keeps there while placing
    bool moved_aside_ = false;      // backup_ is its only name, not a second one
    std::optional<Replaced> replaced_;
    std::FILE* file_ = nullptr;
    bool finished_ = false;
    bool in_place_ = false;  // the target is written, not replaced
    int target_fd_ = -1;     // that target, open from the start
    int error_ = 0;          // the first errno of a failed write
    bool placed_ = false;
};

}  // namespace host
