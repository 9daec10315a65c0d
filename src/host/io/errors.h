// The two ways a command of ours fails, as its exit code tells them apart.
#pragma once

#include <stdexcept>

namespace host {

// A failure of the host (a path that cannot be written, a full disk): exit code 1.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The reader of standard output, or of a pipe named as an output, went away (`| head`):
// not a failure to tell of, since the reader asked for no more. The process ends as a
// filter does then, quietly and with the shell's status for SIGPIPE.
class PipeClosed : public HostError {
public:
    using HostError::HostError;
    static constexpr int kExitCode = 128 + 13;
};

// Bad usage or bad input: exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace host
