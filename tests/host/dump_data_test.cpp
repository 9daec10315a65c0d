#include "host/dump_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "data/message.h"
#include "data/module.h"
#include "host/output_file.h"
#include "host/program_inputs.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class DumpData : public ::testing::Test {
protected:
    DumpData() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() /
               ("retrace-dump-" + std::to_string(::getpid()) + "-" + test->name());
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
    ASSERT_EQ(message.size(), 762u);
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

TEST_F(DumpData, LeavesNoPartOfAFileItCouldNotWrite) {
    // A directory where message.bin should go: the rename into place fails.
    fs::create_directories(root / "message.bin" / "occupied");
    EXPECT_THROW(host::dump_data(root), host::HostError);
    EXPECT_EQ(names_in(root), (std::vector<std::string>{"message.bin", "module.bin"}));
    EXPECT_TRUE(fs::is_directory(root / "message.bin"));
    EXPECT_EQ(read_all(root / "module.bin").size(), data::kEmbeddedModuleSize);
}

}  // namespace
