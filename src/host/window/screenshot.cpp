#include "host/window/screenshot.h"

#include <cstdio>

#include "host/io/output_file.h"

namespace host {

std::filesystem::path save_screenshot(const std::vector<unsigned char>& png,
                                      const std::filesystem::path& directory) {
    for (unsigned number = 1;; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "retrace-%04u.png", number);
        std::filesystem::path path = directory / name;
        // Seen taken, a name is passed over at once; one taken while the file is written
        // (by another window saving beside this one) is found out when it is put in place.
        // A name that cannot even be looked at is tried, so that its error is the one told.
        std::error_code error;
        const auto status = std::filesystem::symlink_status(path, error);
        if (!error && status.type() != std::filesystem::file_type::not_found) continue;
        OutputFile file(path);
        file.write(png);
        if (file.commit_if_new()) return path;
    }
}

}  // namespace host
