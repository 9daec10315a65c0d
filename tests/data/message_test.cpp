// The checks that store a message and read its source. The program's own message passes
// them at build time, or the build stops.
#include "data/message.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/message_check.h"

namespace {

using ::testing::HasSubstr;

// The plain byte whose stored form is the terminator.
constexpr char kStoresAsTerminator = static_cast<char>(data::kMessageKey - data::kTerminator);

TEST(StoreMessage, StoresEachCharacterThenTheEndMarkerThenAPlainTerminator) {
    const data::StoredMessage m = data::store_message("ok");
    ASSERT_TRUE(m.errors.empty());
    const std::uint8_t k = data::kMessageKey;
    EXPECT_EQ(m.bytes, (std::vector<std::uint8_t>{
                           static_cast<std::uint8_t>(k - 'o'), static_cast<std::uint8_t>(k - 'k'),
                           static_cast<std::uint8_t>(k - data::kEndMarker), data::kTerminator}));
    EXPECT_EQ(data::store_message("").bytes.size(), 2u);
}

TEST(StoreMessage, NamesAnEndMarkerInsideTheMessage) {
    const data::StoredMessage m = data::store_message(
        "abc\xDB"
        "def");
    ASSERT_EQ(m.errors.size(), 1u);
    EXPECT_EQ(m.errors[0].position, 3u);
    EXPECT_THAT(m.errors[0].text, HasSubstr("character 4 (byte 0xDB) is the end marker"));
    EXPECT_TRUE(m.bytes.empty());
}

TEST(StoreMessage, NamesALaterCharacterStoredAsTheTerminatorButAllowsItFirst) {
    const data::StoredMessage late = data::store_message(std::string("ab") + kStoresAsTerminator);
    ASSERT_EQ(late.errors.size(), 1u);
    EXPECT_EQ(late.errors[0].position, 2u);
    EXPECT_THAT(late.errors[0].text, HasSubstr("character 3"));
    EXPECT_THAT(late.errors[0].text, HasSubstr("terminator"));

    // The first byte is converted before the terminator is looked for.
    const data::StoredMessage first =
        data::store_message(std::string(1, kStoresAsTerminator) + "ab");
    ASSERT_TRUE(first.errors.empty());
    EXPECT_EQ(first.bytes[0], data::kTerminator);
}

TEST(StoreMessage, TakesEightHundredCharactersAndNoMore) {
    EXPECT_EQ(data::store_message(std::string(800, 'a')).bytes.size(), 802u);
    const data::StoredMessage m = data::store_message(std::string(801, 'a'));
    ASSERT_EQ(m.errors.size(), 1u);
    EXPECT_EQ(m.errors[0].position, 800u);
    EXPECT_THAT(m.errors[0].text, HasSubstr("801 characters"));
}

// A source of 19 good lines, to spoil one place of.
std::vector<std::string> good_lines() {
    std::vector<std::string> lines(19, std::string(40, ' '));
    lines[0].replace(0, 11, "hello world");
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

struct SourceCase {
    const char* name;
    std::vector<std::string> lines;
    std::size_t line, column;
    const char* says;
};

TEST(ReadMessageSource, NamesTheLineAndColumnOfEachMistake) {
    auto capital = good_lines();
    capital[4][6] = 'Q';
    auto zero = good_lines();
    zero[18][39] = '0';
    auto tab = good_lines();
    tab[2][0] = '\t';
    auto short_line = good_lines();
    short_line[7].pop_back();
    auto long_line = good_lines();
    long_line[3] += " ";
    auto split = good_lines();
    split[9].back() = 'x';
    split[10].front() = 'y';
    auto too_few = good_lines();
    too_few.pop_back();
    auto too_many = good_lines();
    too_many.push_back(std::string(40, ' '));

    const SourceCase cases[] = {
        {"capital", capital, 5, 7, "'Q' has no glyph"},
        {"zero", zero, 19, 40, "'0' has no glyph"},
        {"tab", tab, 3, 1, "byte 0x09 has no glyph"},
        {"short line", short_line, 8, 40, "39 characters"},
        {"long line", long_line, 4, 41, "41 characters"},
        {"split word", split, 11, 1, "a word runs on"},
        {"too few lines", too_few, 19, 1, "found 18 lines"},
        {"too many lines", too_many, 20, 1, "found 20 lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const data::MessageSource read = data::read_message_source(joined(c.lines));
        ASSERT_EQ(read.errors.size(), 1u);
        EXPECT_EQ(read.errors[0].line, c.line);
        EXPECT_EQ(read.errors[0].column, c.column);
        EXPECT_THAT(read.errors[0].text, HasSubstr(c.says));
        EXPECT_TRUE(read.plain.empty());
    }
}

TEST(ReadMessageSource, JoinsTheLinesWithOrWithoutAFinalNewline) {
    std::string source = joined(good_lines());
    const std::string expected = "hello world" + std::string(760 - 11, ' ');
    EXPECT_EQ(data::read_message_source(source).plain, expected);
    source.pop_back();
    EXPECT_EQ(data::read_message_source(source).plain, expected);
}

}  // namespace
