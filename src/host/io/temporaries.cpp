#include "host/io/temporaries.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace host {

namespace {

// The longest name nearly every file system takes, for one that will not say.
constexpr std::size_t kUsualNameMax = 255;

std::string_view suffix(Temporary kind) { return kind == Temporary::part ? ".part-" : ".old-"; }

// FNV-1a over the name: only to tell two cut names apart, so nothing stronger is needed.
std::uint32_t digest(std::string_view text) {
    std::uint32_t hash = 2'166'136'261u;
    for (const char c : text) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 16'777'619u;
    }
    return hash;
}

bool is_continuation_byte(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

// A process that we may not signal is alive too.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

void warn(const std::string& shown, const std::string& entry, const std::string& why) {
    std::fprintf(stderr, "%s: warning: left %s: %s\n", program_invocation_short_name,
                 (shown.empty() ? entry : shown + "/" + entry).c_str(), why.c_str());
}

// The process whose temporary of `name` this entry is, if it is one.
struct Found {
    std::string entry;
    Temporary kind;
    pid_t pid;
};

std::optional<Found> temporary_of(std::string_view name, const std::string& entry,
                                  std::size_t most) {
    for (const Temporary kind : {Temporary::part, Temporary::old}) {
        const std::size_t at = entry.rfind(suffix(kind));
        if (at == std::string::npos) continue;
        const char* digits = entry.data() + at + suffix(kind).size();
        const char* end = entry.data() + entry.size();
        pid_t pid = 0;
        const auto [stop, error] = std::from_chars(digits, end, pid);
        if (error != std::errc{} || stop != end || pid <= 0) continue;
        // Only the name this run would have given it: anything else is the user's.
        if (temporary_name(name, kind, pid, most) == entry) return Found{entry, kind, pid};
    }
    return std::nullopt;
}

void remove_part(int directory, const Found& found, bool directories, const std::string& shown) {
    const char* entry = found.entry.c_str();
    const int fd =
        ::openat(directory, entry,
                 O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (directories ? O_DIRECTORY : 0));
    if (fd < 0) return;
    struct stat status {};
    const bool right_kind = ::fstat(fd, &status) == 0 &&
                            (directories ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode));
    // Held by a run on another machine that shares the folder, whatever its process id is
    // here.
    const bool held = right_kind && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (right_kind && held) {
        warn(shown, found.entry, "another run is writing it");
    } else if (right_kind) {
        const bool removed = directories ? remove_folder_of_files(directory, found.entry, fd)
                                         : ::unlinkat(directory, entry, 0) == 0;
        if (!removed)
            warn(shown, found.entry,
                 "a temporary of a run that is gone, which cannot be removed: " +
                     std::string(std::strerror(errno)));
    }
    ::close(fd);
}

// The file a killed run had moved aside, or had a second name for, as it put a new one in
// its place.
void restore_old(int directory, std::string_view name, const Found& found) {
    struct stat status {};
    if (::fstatat(directory, found.entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
        return;
    const std::string target(name);
    if (::fstatat(directory, target.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        ::renameat(directory, found.entry.c_str(), directory, target.c_str());
    else
        ::unlinkat(directory, found.entry.c_str(), 0);
}

}  // namespace

std::string temporary_name(std::string_view name, Temporary kind, pid_t pid, std::size_t name_max) {
    const std::string tail = std::string(suffix(kind)) + std::to_string(pid);
    if (name.size() + tail.size() <= name_max) return std::string(name) + tail;
    char mark[16];
    std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(digest(name)));
    const std::size_t room = name_max - tail.size() - std::strlen(mark);
    std::size_t cut = std::min(room, name.size());
    while (cut > 0 && cut < name.size() && is_continuation_byte(name[cut])) --cut;
    return std::string(name.substr(0, cut)) + mark + tail;
}

std::size_t name_max(int directory) {
    struct statfs status {};
    if (::fstatfs(directory, &status) != 0 || status.f_namelen <= 0) return kUsualNameMax;
    return static_cast<std::size_t>(status.f_namelen);
}

void remove_stale_temporaries(int directory, std::string_view name, bool directories,
                              const std::string& shown) {
    // A folder we may write in but not list hides its temporaries from us too.
    const std::size_t most = name_max(directory);
    std::vector<Found> found;
    for (const std::string& entry : names_in(directory))
        if (auto f = temporary_of(name, entry, most)) found.push_back(std::move(*f));

    for (const Found& f : found) {
        // A process id of our own is a run before ours that had it: ours has made none yet.
        if (f.pid != ::getpid() && alive(f.pid)) {
            warn(shown, f.entry,
                 "process " + std::to_string(f.pid) + ", which may be writing it, is running");
            continue;
        }
        if (f.kind == Temporary::part)
            remove_part(directory, f, directories, shown);
        else if (!directories)
            restore_old(directory, name, f);
    }
}

std::vector<std::string> names_in(int folder) {
    std::vector<std::string> names;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0) ::close(listing);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

bool remove_folder_of_files(int directory, const std::string& name, int folder) {
    for (const std::string& file : names_in(folder)) ::unlinkat(folder, file.c_str(), 0);
    return ::unlinkat(directory, name.c_str(), AT_REMOVEDIR) == 0;
}

bool hold_temporary(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace host
