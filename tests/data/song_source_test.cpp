// The song compiler's reading of the song text: where its mistakes are reported, and
// where a cell lands in the module.
#include "data/song_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/module.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Six silent patterns, each speed-setting first row in place: 6 x 65 lines, pattern p's
// row r on line 65 p + r + 2.
std::vector<std::string> silent_song() {
    // Pattern 2 alone gets no B07: the compiler asks for a speed on the first row of the other
    // five and refuses one there.
    std::vector<std::string> lines;
    for (int p = 0; p < 6; ++p) {
        lines.push_back("pattern " + std::to_string(p));
        for (int r = 0; r < 64; ++r) {
            char row[80];
            std::snprintf(row, sizeof row, "%02X  --- .. ...  --- .. ...  --- .. ...  --- .. %s", r,
                          r == 0 && p != 2 ? "B07" : "...");
            lines.push_back(row);
        }
    }
    return lines;
}

// Lines count from 1 and a pattern takes 65, its heading and 64 rows: pattern 2, row 1 is on 130 +
// 1 + 2 = 133. Take one off for the index into lines; the heading is one line before row 0.
std::size_t line_of(int pattern, int row) { return 65 * pattern + row + 2; }

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

TEST(SongSource, PlacesEachCellAtItsPatternRowAndChannel) {
    auto lines = silent_song();
    lines[line_of(2, 1) - 1] = "01  --- .. ...  --- .. ...  --- .. ...  C#4 03 510  ; a comment";
    lines[line_of(5, 63) - 1] = "3F  B-7 06 4FF  --- .. ...  --- .. ...  --- .. ...";
    // Inserted after the cells are written, since the two insertions move every later line down by
    // two.
    lines.insert(lines.begin(), "; a comment line, and an empty one");
    lines.insert(lines.begin() + 1, "");
    const data::CompiledSong song = data::compile_song(joined(lines));
    ASSERT_TRUE(song.errors.empty()) << song.errors[0].line << ": " << song.errors[0].text;
    ASSERT_EQ(song.image.size(), data::kEmbeddedModuleSize);
    const std::size_t cell = 774 + 2 * 1024 + 1 * 16 + 3 * 4;
    // The note byte is the octave and the semitone counted from 1: C# in octave 4 is 0x42.
    // trigger_note takes one off, and 0x41 is octave 4, slot 1 of note_freq_table. Of 510, the 5
    // is the effect and 10 its parameter, in hexadecimal.
    EXPECT_THAT(std::vector(song.image.begin() + cell, song.image.begin() + cell + 4),
                ElementsAre(0x42, 3, 5, 0x10));
    const std::size_t last = 774 + 5 * 1024 + 63 * 16;
    // B is the twelfth semitone, so B-7 gives 0x7C.
    EXPECT_THAT(std::vector(song.image.begin() + last, song.image.begin() + last + 4),
                ElementsAre(0x7C, 6, 4, 0xFF));
    EXPECT_EQ(song.image[774 + 1], 0);  // ".." is no instrument
    // Pattern 0, row 0, channel 3: the B07 that silent_song puts there.
    EXPECT_THAT(std::vector(song.image.begin() + 774 + 12, song.image.begin() + 774 + 16),
                ElementsAre(0, 0, 0xB, 7));
}

TEST(SongSource, NamesTheLineAndChannelOfACellThatBreaksTheSongsRules) {
    struct Case {
        int pattern, row;
        std::string line;
        std::string error;
    };
    // The two silent cells that close each line but one. A row is 13 words, the number and three
    // for each of four channels; the case without this has 1 + 3 x 3 = 10.
    const std::string rest = "  --- .. ...  --- .. ...";
    const Case cases[] = {
        {1, 5, "05  H-4 02 ...  --- .. ..." + rest, "channel 0: \"H-4\" is not a note"},
        {1, 5, "05  E#4 02 ...  --- .. ..." + rest, "channel 0: \"E#4\" is not a note"},
        {1, 5, "05  C-8 02 ...  --- .. ..." + rest, "channel 0: \"C-8\" is not a note"},
        {1, 5, "05  C-4 07 ...  --- .. ..." + rest, "channel 0: instrument 07 is not one of"},
        {1, 5, "05  --- .. ...  C-4 01 ..." + rest, "channel 1: instrument 01 is not one of"},
        {1, 5, "05  --- .. ...  C-4 2 ..." + rest, "channel 1: \"2\" is not an instrument"},
        {1, 5, "05  --- .. 012  --- .. ..." + rest, "channel 0: effect 0 is used only with"},
        {1, 5, "05  --- .. ...  --- .. 710" + rest, "channel 1: effect 7 is not one of"},
        {1, 5, "05  --- .. ...  --- .. C00" + rest, "channel 1: effect C is not one of"},
        {1, 5, "05  --- .. ...  --- .. B07" + rest, "channel 1: B07 belongs only on the first row"},
        {2, 0, "00  --- .. ...  --- .. B07" + rest, "channel 1: B07 belongs only on the first row"},
        {3, 0, "00  --- .. ...  --- .. B06" + rest, "channel 1: B07 belongs only on the first row"},
        {4, 0, "00  --- .. ...  --- .. ..." + rest,
         "the first row of pattern 4 must set the speed"},
        {1, 5, "5  --- .. ...  --- .. ..." + rest, "row number \"5\" where row 05 comes next"},
        {1, 5, "05  --- .. ...  --- .. ...  --- .. ...", "this one has 10 words"},
        {1, 5, "05  --- .. 5x0  --- .. ..." + rest, "channel 0: \"5x0\" is not an effect"},
    };
    for (const Case& c : cases) {
        auto lines = silent_song();
        lines[line_of(c.pattern, c.row) - 1] = c.line;
        const data::CompiledSong song = data::compile_song(joined(lines));
        // One mistake must give one error. A wrong speed on pattern 3's first row, B06, is not
        // also reported as a missing speed.
        ASSERT_EQ(song.errors.size(), 1u) << c.line;
        EXPECT_EQ(song.errors[0].line, line_of(c.pattern, c.row)) << c.line;
        EXPECT_THAT(song.errors[0].text, HasSubstr(c.error)) << c.line;
        EXPECT_TRUE(song.image.empty());
    }
}

TEST(SongSource, NamesPatternsThatAreShortMissingOrTwice) {
    auto lines = silent_song();
    lines.erase(lines.begin() +
                static_cast<std::ptrdiff_t>(line_of(3, 63) - 1));  // pattern 3 loses its last row
    auto song = data::compile_song(joined(lines));
    ASSERT_EQ(song.errors.size(), 1u);
    EXPECT_EQ(song.errors[0].line, line_of(4, 0) - 2);
    EXPECT_EQ(song.errors[0].text, "pattern 3 has 63 rows; a pattern has 64");

    lines = silent_song();
    lines[line_of(4, 0) - 2] = "pattern 3";
    song = data::compile_song(joined(lines));
    ASSERT_EQ(song.errors.size(), 2u);  // its rows are passed over without more noise
    EXPECT_EQ(song.errors[0].line, line_of(4, 0) - 1);
    EXPECT_EQ(song.errors[0].text, "pattern 3 is written twice");
    EXPECT_EQ(song.errors[1].text, "pattern 4 is missing");

    lines = silent_song();
    lines.insert(lines.begin(), "00  --- .. ...  --- .. ...  --- .. ...  --- .. ...");
    lines.insert(lines.begin(), "01  --- .. ...  --- .. ...  --- .. ...  --- .. ...");
    song = data::compile_song(joined(lines));
    ASSERT_EQ(song.errors.size(), 1u);
    EXPECT_EQ(song.errors[0].line, 1u);
    EXPECT_EQ(song.errors[0].text, "a row before the first \"pattern\" line");
}

TEST(SongSource, ARowLeftOutOrWrittenTwiceIsOneMistake) {
    auto lines = silent_song();
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line_of(1, 5) - 1));
    auto song = data::compile_song(joined(lines));
    ASSERT_EQ(song.errors.size(), 1u);
    // Row 06 has moved up to the line of row 05. Counting goes on from the row found, so neither
    // the later rows nor the total of 63 gives another error.
    EXPECT_EQ(song.errors[0].line, line_of(1, 5));
    EXPECT_EQ(song.errors[0].text, "row number \"06\" where row 05 comes next");

    lines = silent_song();
    // A second row 05 right after the first, on the line where row 06 was. The total of 65 rows is
    // not reported as well.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line_of(1, 5)),
                 lines[line_of(1, 5) - 1]);
    song = data::compile_song(joined(lines));
    ASSERT_EQ(song.errors.size(), 1u);
    EXPECT_EQ(song.errors[0].line, line_of(1, 6));
    EXPECT_EQ(song.errors[0].text, "row number \"05\" where row 06 comes next");
}

// One mistake, one error: the rows of a pattern whose line is misspelt are not each a row
// too many for the pattern before.
TEST(SongSource, AMisspeltKeywordIsOneErrorAndItsRowsAreNoMore) {
    for (const char* misspelt : {"patern 3", "Pattern 3", "pattern3", "section 3"}) {
        auto lines = silent_song();
        lines[line_of(3, 0) - 2] = misspelt;
        const data::CompiledSong song = data::compile_song(joined(lines));
        ASSERT_EQ(song.errors.size(), 1u) << misspelt << ": " << song.errors[1].text;
        EXPECT_EQ(song.errors[0].line, line_of(3, 0) - 1) << misspelt;
        const std::string word = std::string(misspelt).substr(0, std::string(misspelt).find(' '));
        EXPECT_EQ(song.errors[0].text,
                  "\"" + word +
                      "\" is not a keyword: a line is \"pattern N\", a row (its "
                      "number, 00 to 3F, and 4 cells) or a comment after \";\"");
    }
}

// Some editors begin a UTF-8 file with a byte-order mark; it is no part of the song.
TEST(SongSource, AByteOrderMarkAtTheStartIsPassedOver) {
    const std::string song = joined(silent_song());
    const data::CompiledSong marked = data::compile_song("\xEF\xBB\xBF" + song);
    ASSERT_TRUE(marked.errors.empty()) << marked.errors[0].text;
    EXPECT_EQ(marked.image, data::compile_song(song).image);
}

TEST(SongSource, AMissingPatternIsAnErrorOfTheWholeSong) {
    auto lines = silent_song();
    lines.resize(65 * 5);
    const auto song = data::compile_song(joined(lines));
    ASSERT_EQ(song.errors.size(), 1u);
    EXPECT_EQ(song.errors[0].line, 0u);
    EXPECT_EQ(song.errors[0].text, "pattern 5 is missing");
}

}  // namespace
