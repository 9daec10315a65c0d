#include "host/dump_data.h"

#include <system_error>

#include "data/message.h"
#include "data/message_check.h"
#include "data/module.h"
#include "data/song_source.h"
#include "host/output_file.h"

namespace host {

std::vector<std::filesystem::path> dump_data(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) throw HostError("cannot make " + dir.string() + ": " + error.message());

    OutputFile module(dir / "module.bin");
    OutputFile message(dir / "message.bin");
    OutputFile song_text(dir / "song.txt");
    OutputFile message_text(dir / "message.txt");
    module.write(data::embedded_module());
    message.write(data::embedded_message());
    song_text.write(data::embedded_song_text());
    message_text.write(data::plain_message(data::embedded_message()) + "\n");
    module.commit();
    message.commit();
    song_text.commit();
    message_text.commit();
    return {module.path(), message.path(), song_text.path(), message_text.path()};
}

}  // namespace host
