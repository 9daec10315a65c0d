#include "host/tools/dump_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "data/message.h"
#include "data/module.h"
#include "file_size_limit.h"
#include "full_device.h"
#include "host/io/errors.h"
#include "host/tools/program_inputs.h"

namespace {

namespace fs = std::filesystem;

// A path that will not open gives an empty vector, not an error.
std::vector<std::uint8_t> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    // The iterator promises no order, so the names are sorted to be comparable with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

class DumpData : public ::testing::Test {
protected:
    DumpData() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep tests that run at once out of each other's
        // directories.
        root = fs::temp_directory_path() /
               ("retrace-dump-" + std::to_string(::getpid()) + "-" + test->name());
        // A run that was killed may have left a directory of this name, and the listings must
        // start empty.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~DumpData() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(DumpData, WritesTheModuleAndTheStoredMessageAsTheProgramCarriesThem) {
    host::dump_data(root / "out" / "data");  // made, parents and all

    const fs::path dir = root / "out" / "data";
    EXPECT_EQ(names_in(dir),
              (std::vector<std::string>{"message.bin", "message.txt", "module.bin", "song.txt"}));
    const auto module = data::embedded_module();
    EXPECT_EQ(read_all(dir / "module.bin"),
              std::vector<std::uint8_t>(module.begin(), module.end()));
    EXPECT_EQ(read_all(dir / "module.bin").size(), data::kEmbeddedModuleSize);

    const auto message = read_all(dir / "message.bin");
    const auto stored = data::embedded_message();
    EXPECT_EQ(message, std::vector<std::uint8_t>(stored.begin(), stored.end()));
    // This one is an assertion because the checks below index the last two bytes, 760 and 761.
    ASSERT_EQ(message.size(), 762u);
    // The subtraction is done in a type wider than a byte, so the cast brings the difference back
    // to eight bits.
    EXPECT_EQ(static_cast<std::uint8_t>(data::kMessageKey - message[760]), data::kEndMarker);
    EXPECT_EQ(message[761], data::kTerminator);
}

TEST_F(DumpData, WritesTheSourcesAsTheToolsTakeThem) {
    host::dump_data(root);
    EXPECT_EQ(read_all(root / "song.txt"), read_all(RETRACE_SONG_TXT));
    // --message reads back the very message the program carries.
    const auto inputs = host::load_program_inputs(std::nullopt, root / "message.txt");
    const auto stored = data::embedded_message();
    EXPECT_EQ(inputs.message, std::vector<std::uint8_t>(stored.begin(), stored.end()));
}

TEST_F(DumpData, FailsWhenTheDirectoryIsAFileAndWritesNothing) {
    std::ofstream(root / "taken") << "x";
    EXPECT_THROW(host::dump_data(root / "taken"), host::HostError);
    EXPECT_EQ(names_in(root), std::vector<std::string>{"taken"});
}

// All or nothing: a failure leaves no file, nor a directory that it made, and what was
// there before stays as it was.
TEST_F(DumpData, AFailureLeavesWhatWasThere) {
    struct Case {
        const char* what;
        std::function<void()> make;
        fs::path dir;
        std::vector<std::string> left;
        std::string error;
        rlim_t size_limit = RLIM_INFINITY;
        bool force = false;
    };
    const Case cases[] = {
        {"a directory where message.bin goes",
         [&] { fs::create_directories(root / "message.bin" / "occupied"); },
         root,
         {"message.bin"},
         "Is a directory"},
        {"message.txt, the last written, a link to a full device",
         [&] {
             std::ofstream(root / "module.bin") << "old";
             fs::create_directory(root / "dev");
             fs::create_symlink(full_device(root / "dev"), root / "message.txt");
         },
         root,
         {"dev", "message.txt", "module.bin"},
         "No space left on device",
         RLIM_INFINITY,
         true},
        {"a disk that fills while the files are written",
         [] {},
         root / "made" / "here",
         {},
         std::strerror(EFBIG),
         4096},  // smaller than the module
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        fs::create_directories(root);
        c.make();
        try {
            const FileSizeLimit limit(c.size_limit);
            host::dump_data(c.dir, c.force);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const host::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        EXPECT_EQ(names_in(root), c.left) << c.what;
        if (fs::exists(root / "module.bin")) {
            EXPECT_EQ(read_all(root / "module.bin").size(), 3u) << c.what;  // "old"
        }
    }
}

// song.txt is there to be edited: a second dump keeps the user's work, and rewrites
// nothing that is as it would write it.
TEST_F(DumpData, AFileThatDiffersIsKeptUnlessForcedAndOneThatIsTheSameIsLeftAlone) {
    host::dump_data(root);
    std::ofstream(root / "song.txt", std::ios::app) << "; my own\n";
    const auto edited = read_all(root / "song.txt");
    fs::remove(root / "module.bin");
    const auto untouched = fs::last_write_time(root / "message.txt");

    try {
        host::dump_data(root);
        ADD_FAILURE() << "an edited song.txt was not kept";
    } catch (const host::HostError& e) {
        EXPECT_EQ(std::string(e.what()),
                  (root / "song.txt").string() +
                      " differs from what dump-data writes, and nothing is written (--force "
                      "replaces it)");
    }
    EXPECT_EQ(read_all(root / "song.txt"), edited);
    EXPECT_FALSE(fs::exists(root / "module.bin"));

    EXPECT_EQ(host::dump_data(root, true),
              (std::vector<fs::path>{root / "module.bin", root / "song.txt"}));
    EXPECT_EQ(read_all(root / "song.txt"), read_all(RETRACE_SONG_TXT));
    EXPECT_EQ(fs::last_write_time(root / "message.txt"), untouched);
    EXPECT_TRUE(host::dump_data(root).empty());
}

}  // namespace
