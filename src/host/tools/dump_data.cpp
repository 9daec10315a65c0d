#include "host/tools/dump_data.h"

#include <system_error>
#include <vector>

#include "data/message.h"
#include "data/message_check.h"
#include "data/module.h"
#include "data/song_source.h"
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

}  // namespace

std::vector<std::filesystem::path> dump_data(const std::filesystem::path& dir) {
    MadeDirectories made(dir);
    OutputFile module(dir / "module.bin");
    OutputFile message(dir / "message.bin");
    OutputFile song_text(dir / "song.txt");
    OutputFile message_text(dir / "message.txt");
    module.write(data::embedded_module());
    message.write(data::embedded_message());
    song_text.write(data::embedded_song_text());
    message_text.write(data::plain_message(data::embedded_message()) + "\n");
    commit_together({&module, &message, &song_text, &message_text});
    made.keep();
    return {module.path(), message.path(), song_text.path(), message_text.path()};
}

}  // namespace host
