// Ctrl-C, SIGTERM or SIGHUP while a command works: the handler only notes it, and the work
// leaves through the same clean-up as any error, so that nothing partial is left behind.
// Every wait that could outlast a moment (a pipe to ffmpeg, ffmpeg's exit) watches
// interrupt_fd() beside what it waits for.
#pragma once

#include <signal.h>

#include <iterator>
#include <stdexcept>

namespace host {

// Thrown where an interrupt is noticed; not a HostError, so that no handler of failures
// takes it for one. The exit code is the shell's for a process that a
// signal ended: 128 and the signal's number, 130 for Ctrl-C.
class Interrupted : public std::runtime_error {
public:
    explicit Interrupted(int signal);
    int signal() const { return signal_; }
    int exit_code() const { return 128 + signal_; }

private:
    int signal_;
};

// The handlers are ours for the life of the object, for each of the signals not ignored
// when it began. However many signals come, each is only noted: the first one's number is
// kept.
class InterruptHandlers {
public:
    InterruptHandlers();
    ~InterruptHandlers();
    InterruptHandlers(const InterruptHandlers&) = delete;
    InterruptHandlers& operator=(const InterruptHandlers&) = delete;

    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

private:
    struct sigaction previous_[std::size(kSignals)];
};

// While it lasts, an interrupt also ends a wait inside a system call (a write to a pipe
// whose reader has stopped reading) with EINTR, where otherwise the call carries on.
class InterruptsEndWaits {
public:
    InterruptsEndWaits() { restart_calls(false); }
    ~InterruptsEndWaits() { restart_calls(true); }
    InterruptsEndWaits(const InterruptsEndWaits&) = delete;
    InterruptsEndWaits& operator=(const InterruptsEndWaits&) = delete;

private:
    static void restart_calls(bool restart);
};

// Throws Interrupted if a signal came while the handlers were ours.
void throw_if_interrupted();
// Readable from the first interrupt on, for poll(); -1 (which poll skips) while no handlers
// are ours.
int interrupt_fd();

}  // namespace host
