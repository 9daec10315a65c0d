// record --module and --message: another song or text in place of the program's own,
// checked before anything is written.
#include "host/tools/program_inputs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/message.h"
#include "data/module.h"
#include "host/io/errors.h"
#include "host/run/run.h"
#include "host/tools/recorder.h"
#include "support/run_record.h"

namespace {

namespace fs = std::filesystem;

// Writes module and message files into a scratch folder and passes them to
// host::load_program_inputs or host::record. Accepted inputs go into a SelectedInputs object,
// which stays alive while the program runs headless, and the test then looks for their effect in
// the sound chip writes or the frames. Refused inputs must throw host::UsageError, and several
// tests also check its wording. Most of the bad modules start from twelve_channel_module with one
// thing changed.
class ProgramInputsTest : public testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name keep tests that run at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("retrace-inputs-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same number would upset the test that
        // counts files.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        fs::path path = dir / name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    fs::path write(const std::string& name, const std::string& text) {
        return write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    fs::path dir;
};

// The embedded module's header, records and order list with the channel field at 0B
// (12 channels), and the patterns that its order list plays, laid out 3,072 bytes each.
// Each played pattern's row 0 starts a note in cell 0 (chip channel 8) and in cell 10,
// which the player never plays.
std::vector<std::uint8_t> twelve_channel_module() {
    const auto embedded = data::embedded_module();
    std::vector<std::uint8_t> image(embedded.begin(), embedded.begin() + 774);
    image[10] = '0';
    image[11] = 'B';
    // Pattern p begins at 774 + (12 p mod 256) x 256; the order list names 0, 1, 3, 4, 5.
    image.resize(774 + 60 * 256 + 12 * 256);
    for (const unsigned p : {0u, 1u, 3u, 4u, 5u}) {
        // Pattern 3, for example, begins at 774 + 36 x 256 = 9990. A cell is four bytes, which
        // puts cell 10 at row0 + 40.
        const std::size_t row0 = 774 + (12 * p % 256) * 256;
        image[row0 + 0] = 0x41;   // C-4 in cell 0
        image[row0 + 1] = 2;      // instrument 2
        image[row0 + 40] = 0x45;  // E-4 in cell 10: never heard
        image[row0 + 41] = 2;
    }
    return image;
}

TEST_F(ProgramInputsTest, TwelveChannelModulePlaysItsFirstNineCells) {
    const host::ProgramInputs inputs =
        host::load_program_inputs(write("twelve.mod", twelve_channel_module()), std::nullopt);
    const host::SelectedInputs selected(inputs);
    const testing_support::RunRecord result =
        testing_support::run_program_until_escape(machine::seconds_to_cycles(1.0));
    EXPECT_EQ(result.end.return_code, 0);
    // C-4 is F-number 0x157 in block 4: 0x57 to 0xA8 and 0x31 (key on) to 0xB8.
    const auto key_on =
        std::find_if(result.writes.begin(), result.writes.end(),
                     [](const machine::ChipWrite& w) { return w.reg == 0xB8 && w.value == 0x31; });
    EXPECT_NE(key_on, result.writes.end());
    // E-4 (F-number 0x1B0) would show as 0xB0 to some 0xA0 + c register.
    for (const machine::ChipWrite& w : result.writes)
        EXPECT_FALSE(w.reg >= 0xA0 && w.reg <= 0xA8 && w.value == 0xB0) << std::hex << +w.reg;
}

TEST_F(ProgramInputsTest, RecordWithAnInvalidModuleFailsAndWritesNothing) {
    std::vector<std::uint8_t> image = twelve_channel_module();
    image[10] = 'F';  // channel field FF: no channels at all
    image[11] = 'F';
    try {
        host::record(host::record_options(
            {"--seconds", "1", "--module", write("bad.mod", image), "--wav", dir / "out.wav"}));
        FAIL() << "the module was accepted";
    } catch (const host::UsageError& e) {
        EXPECT_NE(std::string(e.what()).find("bad.mod is not a valid module"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("channel"), std::string::npos) << e.what();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "only the module itself is in the folder";
}

TEST_F(ProgramInputsTest, ModuleCutShortBeforeItsPlayedPatternsIsRefused) {
    std::vector<std::uint8_t> image = twelve_channel_module();
    // The image ends exactly where pattern 5 does, so one byte less already cuts into a played
    // pattern.
    image.resize(image.size() - 1);
    EXPECT_THROW(host::load_program_inputs(write("short.mod", image), std::nullopt),
                 host::UsageError);
}

TEST_F(ProgramInputsTest, ModuleFileLongerThanThePositionSpaceIsRefused) {
    std::vector<std::uint8_t> image = twelve_channel_module();
    // 0x10001 is 65,537 bytes, one more than 16-bit positions can number. The added zeros lie
    // behind the last played pattern.
    image.resize(0x10001);
    EXPECT_THROW(host::load_program_inputs(write("huge.mod", image), std::nullopt),
                 host::UsageError);
}

TEST_F(ProgramInputsTest, MessageIsStoredAndTypedInPlaceOfOurs) {
    const host::ProgramInputs inputs =
        host::load_program_inputs(std::nullopt, write("hello.txt", std::string("hi\n")));
    // Stored by the program's rule, then the end marker and the terminator.
    ASSERT_EQ(inputs.message.size(), 4u);
    EXPECT_EQ(inputs.message[0], static_cast<std::uint8_t>(data::kMessageKey - 'h'));
    EXPECT_EQ(inputs.message[2], static_cast<std::uint8_t>(data::kMessageKey - data::kEndMarker));
    EXPECT_EQ(inputs.message[3], data::kTerminator);

    const host::SelectedInputs selected(inputs);
    std::vector<std::uint8_t> plane3_at_120;
    const testing_support::RunRecord run = testing_support::run_program_until_escape(
        machine::seconds_to_cycles(0.5), nullptr, /*keep_frames=*/true);
    EXPECT_EQ(run.end.return_code, 0);
    // Page 0 row 3 is display line 2 while page 0 shows; watch it while page 1 shows too:
    // both carry the text.
    for (const machine::Frame& f : run.frames) plane3_at_120.push_back(f.pixels[2 * 320] >> 3);
    ASSERT_FALSE(plane3_at_120.empty());
    EXPECT_EQ(plane3_at_120.back(), 1) << "the h's top-left pixel";
}

TEST_F(ProgramInputsTest, MessageBreakingTheTypersRulesIsRefused) {
    const std::string too_long(801, 'a');
    EXPECT_THROW(host::load_program_inputs(std::nullopt, write("long.txt", too_long)),
                 host::UsageError);
    // The byte is joined on separately because in a literal "\xDBc" the c would be read as a third
    // hex digit.
    const std::string end_marker = std::string("ab") + static_cast<char>(0xDB) + "c";
    EXPECT_THROW(host::load_program_inputs(std::nullopt, write("marker.txt", end_marker)),
                 host::UsageError);
}

TEST_F(ProgramInputsTest, AnInvalidModuleListsItsFirstTenErrors) {
    auto image = data::embedded_module();
    std::vector<std::uint8_t> none_loaded(image.begin(), image.end());
    none_loaded[28] = '0';  // divisor 0010: one error of its own
    none_loaded[29] = '0';
    none_loaded[30] = '1';
    // Gives every cell from the first pattern on the instrument number 9, the second byte of a
    // cell. The bound leaves out an incomplete cell at the end.
    for (std::size_t at = 774; at + 4 <= none_loaded.size(); at += 4) none_loaded[at + 1] = 9;
    const fs::path path = write("nine.mod", none_loaded);
    try {
        host::load_program_inputs(path, std::nullopt);
        FAIL() << "accepted";
    } catch (const host::UsageError& e) {
        const std::string what = e.what();
        // One error for the divisor and 1,280 for cells make 1,281.
        EXPECT_EQ(what.substr(0, what.find('\n')),
                  path.string() + " is not a valid module (1281 errors):");
        // A heading, ten errors and the closing line are twelve lines, with eleven line breaks
        // between them and none at the end. The closing line counts the rest: 1281 - 10 = 1271.
        EXPECT_EQ(std::count(what.begin(), what.end(), '\n'), 11);
        EXPECT_EQ(what.substr(what.rfind('\n') + 1),
                  "  and 1271 more; retrace-tool check-module --all lists every one");
    }
}

TEST_F(ProgramInputsTest, MessageMistakesAreNamedByFileLineAndColumn) {
    const fs::path path = write("hello.txt", std::string("Hello\nroute 60\n"));
    try {
        host::load_program_inputs(std::nullopt, path);
        FAIL() << "accepted";
    } catch (const host::UsageError& e) {
        const std::string p = path.string();
        // Lines and columns count from 1. In "route 60" the 6 is column 7 and has a glyph, so the
        // 0 at column 8 is the one reported. Both mistakes come in a single error, in file order.
        EXPECT_EQ(std::string(e.what()),
                  p + " is not a valid message (2 errors):\n  " + p +
                      ":1:1: 'H' has no glyph; the font has no capitals: write 'h'\n  " + p +
                      ":2:8: '0' has no glyph; the font has a to z, ! . - + 1 2 3 4 5 6 9 and the "
                      "space");
    }
}

TEST_F(ProgramInputsTest, MessageInTheStoredFormIsRefusedAsSuch) {
    const auto stored = data::embedded_message();
    const fs::path path =
        write("message.bin", std::vector<std::uint8_t>(stored.begin(), stored.end()));
    try {
        host::load_program_inputs(std::nullopt, path);
        FAIL() << "accepted";
    } catch (const host::UsageError& e) {
        // The whole text is compared, so a list of characters without glyphs would not pass in
        // place of this one explanation.
        EXPECT_EQ(std::string(e.what()),
                  path.string() +
                      " holds a message in the program's stored form, as dump-data's message.bin; "
                      "--message takes plain text, as dump-data's message.txt");
    }
}

TEST_F(ProgramInputsTest, AFileThatWillNotOpenIsBadInput) {
    // SetUp leaves the folder empty, so neither path exists. Both kinds of input must report that
    // as the same error type as bad contents.
    EXPECT_THROW(host::load_program_inputs(dir / "missing.mod", std::nullopt), host::UsageError);
    EXPECT_THROW(host::load_program_inputs(std::nullopt, dir / "missing.txt"), host::UsageError);
}

}  // namespace
