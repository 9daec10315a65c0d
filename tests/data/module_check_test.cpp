// The validator on the program's module with one limit broken at a time.
#include "data/module_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/module.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A fresh copy for each test, so that one test's changes do not reach the next.
std::vector<std::uint8_t> program_module() {
    const auto m = data::embedded_module();
    return {m.begin(), m.end()};
}

// Overwrites characters in place and adds no terminator; the image must already hold at +
// text.size() bytes.
void put_text(std::vector<std::uint8_t>& m, std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) m[at + i] = static_cast<std::uint8_t>(text[i]);
}

TEST(CheckModule, ChannelFieldFFGivesNoChannels) {
    auto m = program_module();
    // The count is the field plus one in eight bits: FF, 255, wraps to 0.
    put_text(m, 10, "FF");
    EXPECT_THAT(data::check_module(m, 0),
                ElementsAre("channel field FF gives 0 channels; it must be 00 to FE (1 to 255 "
                            "channels)"));
}

TEST(CheckModule, NamesTheByteOfAFieldCharacterThatIsNotAnUpperCaseHexDigit) {
    auto m = program_module();
    put_text(m, 19, "0a");
    // The last of the divisor's four digits, bytes 28 to 31. It is no printable ASCII character,
    // and the error gives its value instead of quoting it.
    m[31] = 0xC6;
    EXPECT_THAT(data::check_module(m, 0),
                ElementsAre("header byte 20 ('a') in the order field is not a hexadecimal digit "
                            "0-9 or A-F",
                            "header byte 31 (byte 0xC6) in the divisor field is not a hexadecimal "
                            "digit 0-9 or A-F"));
}

TEST(CheckModule, NamesPatternRowAndChannelOfAnInstrumentAboveTheRecords) {
    auto m = program_module();
    // A cell is 4 bytes, a row 16 and a pattern 1,024; + 1 reaches the instrument byte. The
    // channel named is the cell's place in the row. process_row turns the order round: with four
    // channels played, cell 1 goes to chip channel 4 - 1 - 1 = 2.
    m[774 + 3 * 1024 + 5 * 16 + 1 * 4 + 1] = 8;  // pattern 3, row 5, channel 1
    m[774 + 3 * 1024 + 5 * 16 + 2 * 4 + 1] = 7;  // the last record is still one
    EXPECT_THAT(data::check_module(m, 0),
                ElementsAre("pattern 3, row 5, channel 1: instrument 8 is above the 7 records"));
}

TEST(CheckModule, InstrumentsAreCheckedOnlyInPatternsThatArePlayed) {
    auto m = program_module();
    m[774 + 2 * 1024 + 1] = 0xFF;  // pattern 2 is in no played position
    EXPECT_THAT(data::check_module(m, 0), IsEmpty());
}

TEST(CheckModule, PatternTimesChannelsMustStayBelow256) {
    auto m = program_module();
    m[70 + 2] = 64;  // 64 x 4 falls on pattern 0's rows
    EXPECT_THAT(data::check_module(m, 0),
                ElementsAre("position 2 (pattern 64): 64 x 4 channels is 256, not below 256, so "
                            "it plays another pattern's rows"));
    // 63 x 4 = 252 passes the first rule, but 774 + 63 x 1,024 = 65,286 lies outside the image of
    // 774 + 6 x 1,024 = 6,918 bytes.
    m[70 + 2] = 63;
    EXPECT_THAT(data::check_module(m, 0),
                ElementsAre("position 2 (pattern 63): the pattern lies at bytes 65286 to 66309, "
                            "past the image's end at 6918"));
}

TEST(CheckModule, NamesThePositionOfAPatternPastTheImagesEnd) {
    auto m = program_module();
    m.resize(6000);  // pattern 5 at 5894 no longer fits; pattern 4 still does
    EXPECT_THAT(data::check_module(m, 0),
                ElementsAre("position 0 (pattern 5): the pattern lies at bytes 5894 to 6917, "
                            "past the image's end at 6000"));
}

// After position 10 process_row goes to the restart, 32. The next step gives 33, again above 10,
// so 32 repeats: it plays although it lies past the last order.
TEST(CheckModule, ARestartAboveTheLastOrderIsAPositionThatPlays) {
    auto m = program_module();
    put_text(m, 25, "20");
    m[70 + 0x20] = 9;  // 774 + 9 x 1,024 is outside
    EXPECT_THAT(data::check_module(m, 0),
                ElementsAre("position 32 (pattern 9): the pattern lies at bytes 9990 to 11013, "
                            "past the image's end at 6918"));
    m[70 + 11] = 9;  // past last_order and not the restart: never played
    m[70 + 0x20] = 2;
    EXPECT_THAT(data::check_module(m, 0), IsEmpty());
}

TEST(CheckModule, OrderFieldFFPlaysOnlyPositionZero) {
    auto m = program_module();
    put_text(m, 19, "FF");
    // Pattern 200 would be refused at a played position, as 200 x 4 = 800, so no error means that
    // position 1 is left out.
    m[70 + 1] = 200;
    EXPECT_THAT(data::check_module(m, 0), IsEmpty());
}

TEST(CheckModule, DivisorNeedsZeroOrAtLeast200WhileChipWritesWait) {
    struct Case {
        const char* divisor;
        std::uint8_t no_write_delay;
        bool valid;
    };
    // The limit is hexadecimal: 01FF is 511, one below it. 0000 passes because the PC's timer chip
    // takes a divisor of 0 as 65,536. A no_write_delay of 1 lifts the rule but 2 does not, so it
    // is not a plain test for nonzero.
    const Case cases[] = {
        {"0000", 0, true},  {"0200", 0, true},  {"FFFF", 0, true}, {"0001", 0, false},
        {"01FF", 0, false}, {"01FF", 2, false}, {"0001", 1, true}, {"01FF", 1, true},
    };
    for (const Case& c : cases) {
        auto m = program_module();
        put_text(m, 28, c.divisor);
        const auto errors = data::check_module(m, c.no_write_delay);
        if (c.valid)
            EXPECT_THAT(errors, IsEmpty()) << c.divisor << " " << int{c.no_write_delay};
        else
            EXPECT_THAT(errors, ElementsAre("divisor " + std::string(c.divisor) +
                                            " is below 0200: the wait after each chip write "
                                            "would never end"))
                << c.divisor << " " << int{c.no_write_delay};
    }
}

TEST(CheckModule, AnImageTooShortForItsOrderListIsOneError) {
    auto m = program_module();
    m.resize(325);
    EXPECT_THAT(data::check_module(m, 0),
                ElementsAre("the image ends at byte 325, before the end of the order list at 326"));
    // An empty image gives a single error too, with none for the header fields.
    EXPECT_THAT(data::check_module({}, 0), testing::SizeIs(1));
}

TEST(CheckModule, AnImageBeyondThe16BitPositionsIsOneError) {
    auto m = program_module();
    m.resize(0x10001);
    EXPECT_THAT(data::check_module(m, 0),
                ElementsAre("the image is 65537 bytes; 16-bit positions reach only the first "
                            "65536"));
    // Exactly 65,536 bytes still fit positions 0 to 0xFFFF, and the zeros added after the last
    // pattern raise no error.
    m.resize(0x10000);
    EXPECT_THAT(data::check_module(m, 0), IsEmpty());
}

TEST(CheckModule, CellsOfManyChannelsAreFoundWhereThePlayerLooks) {
    // Twelve channels: a pattern is 3,072 bytes, and pattern 1 begins 12 x 256 after 326.
    std::vector<std::uint8_t> m(326 + 2 * 3072, 0);
    // The first field, 0B, gives 11 + 1 = 12 channels. The header gives no records, so pattern 0
    // starts right after the order list, at 326.
    put_text(m, 0, "VORLAX NC 0B 00 05 01 00 00 428F 00001ADF");
    m[70 + 1] = 1;
    // A row is 12 x 4 = 48 bytes, so row 63 starts 3,024 bytes into the pattern and the ninth cell
    // 32 bytes after that.
    m[326 + 3072 + 63 * 48 + 8 * 4 + 1] = 1;   // last row, ninth cell: no records at all
    m[326 + 3072 + 63 * 48 + 11 * 4 + 1] = 1;  // the twelfth cell is never played
    EXPECT_THAT(data::check_module(m, 0),
                ElementsAre("pattern 1, row 63, channel 8: instrument 1 is above the 0 records"));
}

}  // namespace
