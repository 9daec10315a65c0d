#include "host/tools/dump_data.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "data/message.h"
#include "data/message_check.h"
#include "data/module.h"
#include "data/song_source.h"
#include "host/io/input_file.h"
#include "host/io/output_file.h"

namespace host {

namespace {

// The directories made for the files, which go again unless the files are all written.
class MadeDirectories {
public:
    explicit MadeDirectories(const std::filesystem::path& dir) {
        std::error_code error;
        std::filesystem::path at = dir.lexically_normal();
        if (!at.has_filename()) at = at.parent_path();
        for (; !at.empty() && !std::filesystem::exists(at, error); at = at.parent_path()) {
            made_.insert(made_.begin(), at);
            if (at == at.parent_path()) break;
        }
        for (std::size_t i = 0; i < made_.size(); ++i) {
            std::filesystem::create_directory(made_[i], error);
            if (!error) continue;
            made_.resize(i);
            remove();
            throw HostError("cannot make " + dir.string() + ": " + error.message());
        }
    }
    ~MadeDirectories() { remove(); }
    MadeDirectories(const MadeDirectories&) = delete;
    MadeDirectories& operator=(const MadeDirectories&) = delete;
    void keep() { made_.clear(); }

private:
    void remove() {
        // Only empty ones: anything put in them meanwhile stays.
        std::error_code ignored;
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            std::filesystem::remove(*it, ignored);
    }

    std::vector<std::filesystem::path> made_;  // outermost first
};

// False for a file whose bytes are other than these, or that cannot be read to tell.
bool holds(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    try {
        InputFile file(path);
        std::vector<std::uint8_t> held;
        file.fill_to(held, bytes.size() + 1);
        return std::equal(held.begin(), held.end(), bytes.begin(), bytes.end());
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::vector<std::filesystem::path> dump_data(const std::filesystem::path& dir, bool force) {
    const std::string message_text = data::plain_message(data::embedded_message()) + "\n";
    const std::pair<const char*, std::span<const std::uint8_t>> files[] = {
        {"module.bin", data::embedded_module()},
        {"message.bin", data::embedded_message()},
        {"song.txt", data::embedded_song_text()},
        {"message.txt", std::span(reinterpret_cast<const std::uint8_t*>(message_text.data()),
                                  message_text.size())},
    };
    // A file that holds what would be written is left as it is; one that holds something
    // else is the user's work (song.txt is there to be edited) and stays unless forced.
    std::vector<std::pair<std::filesystem::path, std::span<const std::uint8_t>>> to_write;
    std::string kept;
    std::size_t kept_count = 0;
    for (const auto& [name, bytes] : files) {
        const std::filesystem::path path = dir / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            if (holds(path, bytes)) continue;
            if (!force) {
                kept += (kept.empty() ? "" : ", ") + path.string();
                ++kept_count;
                continue;
            }
        }
        to_write.emplace_back(path, bytes);
    }
    if (kept_count > 0)
        throw HostError(kept + (kept_count == 1 ? " differs" : " differ") +
                        " from what dump-data writes, and nothing is written (--force replaces " +
                        (kept_count == 1 ? "it)" : "them)"));

    MadeDirectories made(dir);
    std::vector<std::unique_ptr<OutputFile>> outputs;
    std::vector<Output*> placed;
    std::vector<std::filesystem::path> written;
    for (const auto& [path, bytes] : to_write) {
        outputs.push_back(std::make_unique<OutputFile>(path));
        outputs.back()->write(bytes);
        placed.push_back(outputs.back().get());
        written.push_back(path);
    }
    commit_together(placed);
    made.keep();
    return written;
}

}  // namespace host
