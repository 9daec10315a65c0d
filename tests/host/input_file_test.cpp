// Input files: every one the tools take goes through one reader, which names the file in
// its one error line and never reads more than its reader can use.
#include "host/io/input_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "host/io/errors.h"
#include "host/tools/check_module.h"
#include "host/tools/compile_song.h"
#include "host/tools/program_inputs.h"
#include "host/tools/vgm2wav.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class InputFileTest : public ScratchDirTest {};

TEST_F(InputFileTest, EveryInputRefusesAPathThatIsNoFileNamingIt) {
    std::ostringstream out, err;
    // Each entry narrows one tool to a function of its input path alone, so that five readers can
    // be put through the same three bad paths, fifteen runs in all.
    const std::pair<const char*, std::function<void(const fs::path&)>> inputs[] = {
        {"--module", [](const fs::path& p) { host::load_program_inputs(p, std::nullopt); }},
        {"--message", [](const fs::path& p) { host::load_program_inputs(std::nullopt, p); }},
        {"check-module", [&](const fs::path& p) { host::check_module(p, false, out, err); }},
        {"compile-song", [&](const fs::path& p) { host::compile_song(p, dir / "o.bin", err); }},
        {"vgm2wav", [&](const fs::path& p) { host::vgm2wav(p, dir / "o.wav", 49716, err); }},
    };
    fs::create_directory(dir / "adir");
    std::ofstream(dir / "afile") << "x";
    // The last path goes through a regular file as if it were a directory, which the system
    // reports differently from a missing name.
    const std::pair<fs::path, const char*> paths[] = {
        {dir / "adir", "Is a directory"},
        {dir / "missing", "No such file or directory"},
        {dir / "afile" / "below", "Not a directory"},
    };
    for (const auto& [option, read] : inputs) {
        for (const auto& [path, reason] : paths) {
            try {
                read(path);
                ADD_FAILURE() << option << " took " << path;
            } catch (const host::UsageError& e) {
                // The whole message is compared, so a prefix from the tool or a second reason
                // would fail. An exception of another type is not caught here and fails the test.
                EXPECT_EQ(std::string(e.what()), "cannot read " + path.string() + ": " + reason)
                    << option;
            }
        }
    }
    // Two of the tools were also given an output path; a refused input must not leave even an
    // empty output there.
    EXPECT_FALSE(fs::exists(dir / "o.bin") || fs::exists(dir / "o.wav"));
}

TEST_F(InputFileTest, ReadsUpToTheLimitAndNoFurther) {
    const fs::path file = dir / "eight";
    std::ofstream(file) << "12345678";
    // The limit is inclusive: eight bytes pass a limit of eight, and the same file fails with
    // seven.
    EXPECT_EQ(host::read_input_file(file, 8, "is too long").size(), 8u);
    try {
        host::read_input_file(file, 7, "is longer than seven bytes");
        ADD_FAILURE() << "an eight-byte file passed a limit of seven";
    } catch (const host::UsageError& e) {
        // The caller's phrase is put straight after the path, so it has to read as the rest of a
        // sentence.
        EXPECT_EQ(std::string(e.what()), file.string() + " is longer than seven bytes");
    }
    // A device that never ends, and tells no size: read in pieces up to the limit.
    EXPECT_THROW(host::read_input_file("/dev/zero", 3 << 20, "is too long"), host::UsageError);
    // An input with no bytes is a valid, empty result; refusing it is left to the caller.
    EXPECT_TRUE(host::read_input_file("/dev/null", 8, "is too long").empty());
}

}  // namespace
