#include "host/dump_data.h"

#include <system_error>

#include "data/message.h"
#include "data/module.h"
#include "host/output_file.h"

namespace host {

void dump_data(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) throw HostError("cannot make " + dir.string() + ": " + error.message());

    OutputFile module(dir / "module.bin");
    OutputFile message(dir / "message.bin");
    module.write(data::embedded_module());
    message.write(data::embedded_message());
    module.commit();
    message.commit();
}

}  // namespace host
