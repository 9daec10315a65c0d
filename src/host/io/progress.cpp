#include "host/io/progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <utility>

namespace host {

namespace {

// "0:07", "12:30", "1:02:03".
std::string clock_time(double seconds) {
    const auto whole = static_cast<std::int64_t>(std::ceil(std::max(seconds, 0.0)));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                      static_cast<long long>(whole % 60));
    return text;
}

// Decimal units, as file managers and ls -h --si count them.
std::string size_text(std::uintmax_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB"};
    double size = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    while (size >= 999.95 && unit + 1 < std::size(kUnits)) {
        size /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", size, kUnits[unit]);
    return text;
}

}  // namespace

double Progress::steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Progress::Progress(std::FILE* out, std::string what, double total, Clock clock)
    : out_(out), what_(std::move(what)), total_(total), clock_(std::move(clock)) {
    start_ = clock_();
    next_draw_ = start_ + kFirstDraw;
}

void Progress::clear() {
    if (drawn_) std::fputs("\r\x1b[K", out_);
    drawn_ = false;
}

void Progress::at(double done) {
    if (out_ == nullptr) return;
    const double now = clock_();
    if (now < next_draw_) return;
    next_draw_ = now + kRedraw;
    // Drawn from the line's start, and the rest of a longer earlier line cleared.
    std::fprintf(out_, "\r%s\x1b[K", line(what_, done, total_, now - start_).c_str());
    std::fflush(out_);
    drawn_ = true;
}

std::string Progress::line(std::string_view what, double done, double total, double elapsed) {
    char text[160];
    std::string out(what);
    out += ": ";
    if (total > 0.0) {
        // A run may go on a little past the length it was expected to have (a program's
        // shut-down): it stays at 100%, with nothing left.
        const double share = std::min(done / total, 1.0);
        std::snprintf(text, sizeof text, "%.1f of %.1f s (%.0f%%)", done, total, 100.0 * share);
    } else {
        std::snprintf(text, sizeof text, "%.1f s", done);
    }
    out += text;
    if (done > 0.0 && elapsed > 0.0) {
        const double speed = done / elapsed;
        std::snprintf(text, sizeof text, speed >= 10.0 ? ", %.0fx real time" : ", %.1fx real time",
                      speed);
        out += text;
        if (total > 0.0)
            out += ", " + clock_time((total - std::min(done, total)) / speed) + " left";
    }
    return out;
}

std::string written_line(const std::filesystem::path& path) {
    if (path == "-") return "wrote standard output";
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_regular_file(status)) {
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        if (!error) return "wrote " + path.string() + " (" + size_text(size) + ")";
    } else if (std::filesystem::is_directory(status)) {
        std::uintmax_t files = 0, bytes = 0;
        for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
            if (!entry.is_regular_file(error)) continue;
            const std::uintmax_t size = entry.file_size(error);
            if (error) continue;
            ++files;
            bytes += size;
        }
        std::string name = path.string();
        if (!name.ends_with('/')) name += '/';
        return "wrote " + name + " (" + std::to_string(files) +
               (files == 1 ? " file, " : " files, ") + size_text(bytes) + ")";
    }
    return "wrote " + path.string();
}

}  // namespace host
