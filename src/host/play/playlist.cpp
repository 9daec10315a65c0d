#include "host/play/playlist.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace host {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool is_list(const std::filesystem::path& path) {
    const std::string extension = lower(path.extension().string());
    return extension == ".m3u" || extension == ".m3u8";
}

bool is_log(const std::filesystem::path& path) {
    const std::string extension = lower(path.extension().string());
    return extension == ".vgm" || extension == ".vgz";
}

void read_list(const std::filesystem::path& list, std::vector<std::filesystem::path>& out,
               std::vector<std::string>& errors) {
    std::ifstream in(list);
    if (!in) {
        errors.push_back(list.string() + ": cannot read this playlist");
        return;
    }
    bool first = true;
    for (std::string line; std::getline(in, line); first = false) {
        if (first && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);  // a byte-order mark
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        const std::filesystem::path named(line);
        out.push_back(named.is_absolute() ? named : list.parent_path() / named);
    }
}

}  // namespace

std::vector<std::filesystem::path> expand_playlist(const std::vector<std::filesystem::path>& named,
                                                   std::vector<std::string>& errors) {
    std::vector<std::filesystem::path> out;
    for (const std::filesystem::path& path : named) {
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> logs;
            for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
                 it.increment(error))
                if (is_log(it->path())) logs.push_back(it->path());
            if (error)
                errors.push_back(path.string() + ": cannot read this folder: " + error.message());
            std::sort(logs.begin(), logs.end());
            out.insert(out.end(), logs.begin(), logs.end());
        } else if (is_list(path)) {
            read_list(path, out, errors);
        } else {
            out.push_back(path);
        }
    }
    return out;
}

}  // namespace host
