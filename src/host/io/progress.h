// What a long run tells its user on standard error: a line redrawn in place while it goes
// (how far, how fast against real time, how long is left), and the files it wrote.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace host {

class Progress {
public:
    // Seconds of real time from any fixed start. The line's speed and time left come from
    // it alone, so that a test can hand in a clock of its own.
    using Clock = std::function<double()>;
    static double steady_seconds();

    // Nothing is shown when `out` is null. `what` names the work ("recording"); `total`
    // is its length in seconds of the run, 0 if unknown.
    Progress(std::FILE* out, std::string what, double total, Clock clock = steady_seconds);
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The run has come `done` seconds. A run that ends within kFirstDraw seconds of real
    // time shows nothing at all; a longer one redraws at most every kRedraw.
    void at(double done);
    // Takes the line away, leaving the terminal as it was, until the next at().
    void clear();

    static constexpr double kFirstDraw = 0.5;
    static constexpr double kRedraw = 0.25;

    // "recording: 12.3 of 70.4 s (17%), 155x real time, 0:03 left" for `done` seconds of
    // `total` after `elapsed` seconds of real time.
    static std::string line(std::string_view what, double done, double total, double elapsed);

private:
    std::FILE* out_;
    std::string what_;
    double total_;
    Clock clock_;
    double start_;
    double next_draw_;
    bool drawn_ = false;
};

// "wrote a.wav (6.7 MB)": a file with its size, a directory with its files' count and
// size, anything else (a device, standard output as "-") by name alone.
std::string written_line(const std::filesystem::path& path);

}  // namespace host
