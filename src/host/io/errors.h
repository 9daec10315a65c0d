// The two ways a command of ours fails, as its exit code tells them apart.
#pragma once

#include <stdexcept>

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

}  // namespace host
