#include "host/io/interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "host/io/errors.h"

namespace host {

namespace {

volatile std::sig_atomic_t g_signal = 0;
// A pipe the handler writes to and nobody reads: once written, it stays readable.
int g_pipe[2] = {-1, -1};
bool g_ours = false;

void on_interrupt(int signal) {
    const int saved = errno;
    if (g_signal == 0) g_signal = signal;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], "!", 1);  // full already: fine
    errno = saved;
}

std::string describe(int signal) {
    if (signal == SIGINT) return "interrupted";
    return std::string("stopped by SIG") + ::sigabbrev_np(signal);
}

}  // namespace

Interrupted::Interrupted(int signal) : std::runtime_error(describe(signal)), signal_(signal) {}

InterruptHandlers::InterruptHandlers() {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw HostError(std::string("cannot make a pipe: ") + std::strerror(errno));
    char drain[64];
    while (::read(g_pipe[0], drain, sizeof drain) > 0) {
    }
    g_signal = 0;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    // Only poll() need see the interrupt; every other call carries on where it was.
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        ::sigaction(kSignals[i], nullptr, &previous_[i]);
        // A signal ignored by whoever started us (nohup, a shell's background job) stays
        // ignored.
        if (previous_[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &action, nullptr);
    }
    g_ours = true;
}

InterruptHandlers::~InterruptHandlers() {
    g_ours = false;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previous_[i], nullptr);
}

void InterruptsEndWaits::restart_calls(bool restart) {
    for (const int signal : InterruptHandlers::kSignals) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler != on_interrupt)
            continue;
        action.sa_flags = restart ? action.sa_flags | SA_RESTART : action.sa_flags & ~SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

void throw_if_interrupted() {
    if (const int signal = g_signal) throw Interrupted(signal);
}

int interrupt_fd() { return g_ours ? g_pipe[0] : -1; }

}  // namespace host
