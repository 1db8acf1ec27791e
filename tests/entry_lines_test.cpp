// SPDX-License-Identifier: MIT
#include "conversion/reading/entry_lines.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quentra::EntryLineParser;
using quentra::ReadNumber;
using quentra::test::Bytes;

namespace {

struct NumberCase {
    const char *text;
    std::int64_t expected;
};

TEST(ReadNumber, FollowsTheNumberTable) {
    const NumberCase cases[] = {
        {"17", 17},
        {"17a", 17},
        {"A17", 0},
        {"", 0},
        {"65536", 65536},
        {"-1", -1},
        {"-5x", 5},
        {"x12", 18},
        {"X12", 18},
        {"$12", 18},
        {"0x1A", 26},
        {"0X1a", 26},
        {"017", 17},
        // Blanks ahead are skipped, a TAB is not.
        {"   42", 42},
        {"\t42", 0},
        {"+7", 7},
        {"-", 0},
        {"x", 0},
        {"0", 0},
        {"42 ", 42},
        // Plain numbers on both sides of the nine digits read directly.
        {"9999", 9999},
        {"10000", 10000},
        {"999999999", 999999999},
        {"000000017", 17},
        {"1000000000", 1000000000},
        {"99999999a", 99999999},
        {"0xF", 15},
        {"1-", 1},
        // A sign goes only with decimal digits; hexadecimal takes none.
        {"-x5", 0},
        {"$-5", 0},
        {"+$5", 0},
        // 64-bit arithmetic, nothing cut off.
        {"70000", 70000},
        {"-70000", -70000},
        {"2147483647", 2147483647},
        {"2147483648", 2147483648},
        {"-2147483648", -2147483648},
        {"4294967296", 4294967296},
        {"0xFFFFFFFF", 4294967295},
        {"12345678901", 12345678901},
        {"-12345678901", -12345678901},
        // Reading stops before a digit once the value is above 10^17 - 1
        // (decimal) or 2^56 - 1 (hexadecimal), and a number cut short
        // loses its sign.
        {"99999999999999999", 99999999999999999},
        {"999999999999999999", 999999999999999999},
        {"-999999999999999999", -999999999999999999},
        {"1000000000000000000", 100000000000000000},
        {"-1000000000000000000", 100000000000000000},
        {"0xFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFF},
        {"0xFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFF},
        {"0x100000000000000F", 0x100000000000000},
        {"$FFFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFF},
    };
    for (const NumberCase &c : cases)
        EXPECT_EQ(ReadNumber(c.text), c.expected) << "text: \"" << c.text << "\"";
}

struct Parsed {
    bool stopped = false;
    std::vector<std::string> rows;
    std::vector<std::int64_t> numbers;
    EntryLineParser parser;
};

// Hands the lines over as a run does and collects the rows.
void Parse(Parsed &out, const std::vector<std::string> &lines, const std::string &recFile = "r.rec") {
    out.parser.BeginEntryLines(recFile);
    for (const std::string &line : lines) {
        if (!out.parser.ParseNoteLine(line)) {
            out.stopped = true;
            break;
        }
    }
    for (std::string_view row : out.parser.OutputRows().Rows())
        out.rows.emplace_back(row);
    for (std::size_t row = 0; row < out.parser.RowCount(); ++row)
        out.numbers.push_back(out.parser.OutputRows().RecordNumber(row));
}

const std::string kRecordHeader = "recfile\ttime\trecord\tfield\tnote";

struct EntryCase {
    const char *name;
    std::vector<std::string> lines;
    std::vector<std::string> rows; // entry rows, after the header row
    std::vector<std::int64_t> numbers;
};

TEST(ParseNoteLine, RecordModeEntryLines) {
    const EntryCase cases[] = {
        {"bare record number", {"t1 Record 17  Field: F : note"}, {"r.rec\tt1\t17\tF\tnote; "}, {17}},
        {"parenthesised record number", {"t1 Record (17)  Field: F : n"}, {"r.rec\tt1\t17\tF\tn; "}, {17}},
        {"blanks inside the parentheses",
         {"t0 Record 1  Field: F : n", "t1 Record ( 17 )  Field: F : n"},
         {"r.rec\tt0\t1\tF\tn; ", "r.rec\tt1\t17 \tF\tn; "},
         {1, 17}},
        {"two blanks before the number", {"t1 Record  17  Field: F : n"}, {"r.rec\tt1\t\tF\tn; "}, {0}},
        {"no Record word", {"12:00  Field: F : n"}, {"r.rec\t\t\tF\tn; "}, {0}},
        {"Record only in the note",
         {"12:00  Field: F : the Record 5 x"},
         {"r.rec\t12:00  Field: F : the\t\tF\tthe Record 5 x; "},
         {0}},
        {"Record right before the field marker", {"t1 Record  Field: F : n"}, {"r.rec\tt1\t\tF\tn; "}, {0}},
        {"no closing parenthesis", {"t1 Record (17  Field: F : n"}, {"r.rec\tt1\t\tF\tn; "}, {0}},
        {"parenthesis in the note only",
         {"t1 Record 18  Field: AGE : twice (mother)"},
         {"r.rec\tt1\t18\tAGE\ttwice (mother); "},
         {18}},
        {"only blanks after the field", {"t1 Record 1  Field: F    "}, {"r.rec\tt1\t1\tF\t"}, {1}},
        {"nothing after the field name", {"t1 Record 1  Field: FIELD"}, {"r.rec\tt1\t1\tFIELD\t"}, {1}},
        {"one byte after the field", {"t1 Record 1  Field: F :"}, {"r.rec\tt1\t1\tF\t; "}, {1}},
        {"two bytes after the field", {"t1 Record 1  Field: F  x"}, {"r.rec\tt1\t1\tF\t; "}, {1}},
        {"TAB after the field is trimmed", {"t1 Record 1  Field: F \t: n"}, {"r.rec\tt1\t1\tF\tn; "}, {1}},
        {"TAB inside the note is kept", {"t1 Record 1  Field: F : a\tb"}, {"r.rec\tt1\t1\tF\ta\tb; "}, {1}},
        {"second field marker stays in the note",
         {"t1 Record 1  Field: F : a  Field: G b"},
         {"r.rec\tt1\t1\tF\ta  Field: G b; "},
         {1}},
        {"continuation lines run together",
         {"t1 Record 1  Field: F : a", "  b", "c", "   "},
         {"r.rec\tt1\t1\tF\ta;   bc   "},
         {1}},
        {"continuation with the marker starts an entry",
         {"t1 Record 1  Field: F : a", "x  Field: G : b"},
         {"r.rec\tt1\t1\tF\ta; ", "r.rec\t\t\tG\tb; "},
         {1, 0}},
        {"record number as written, counted as read",
         {"t1 Record 65537  Field: F : n", "t2 Record 17a  Field: F : n"},
         {"r.rec\tt1\t65537\tF\tn; ", "r.rec\tt2\t17a\tF\tn; "},
         {65537, 17}},
        {"bytes from 0x80 up and NUL",
         {Bytes("t\xe9 Record 3  Field: \xc4\x00 : \xff\x80")},
         {Bytes("r.rec\tt\xe9\t3\t\xc4\x00\t\xff\x80; ")},
         {3}},
    };
    for (const EntryCase &c : cases) {
        Parsed p;
        Parse(p, c.lines);
        ASSERT_FALSE(p.stopped) << c.name;
        ASSERT_EQ(p.rows.size(), c.rows.size() + 1) << c.name;
        EXPECT_EQ(p.rows[0], kRecordHeader) << c.name;
        EXPECT_EQ(std::vector<std::string>(p.rows.begin() + 1, p.rows.end()), c.rows) << c.name;
        std::vector<std::int64_t> numbers{0};
        numbers.insert(numbers.end(), c.numbers.begin(), c.numbers.end());
        EXPECT_EQ(p.numbers, numbers) << c.name;
    }
}

struct ModeCase {
    const char *name;
    const char *firstLine;
    const char *recordLabel;
    const char *entryMarker;
};

TEST(ParseNoteLine, FixesTheModeOnTheFirstLine) {
    const ModeCase cases[] = {
        {"no parenthesis", "t Record 1  Field: F : n", "Record:", "  Field: "},
        {"digit after the parenthesis", "t Record (1)  Field: F : n", "Record:", "  Field: "},
        {"key field", "t Record 1 (PATIENT = 3)  Field: F : n", "PATIENT", " (PATIENT ="},
        {"record then key field", "t Record (1) (ID = 3)  Field: F : n", "ID", " (ID ="},
        {"blank after the parenthesis", "t Record 1 ( ID = 3)  Field: F : n", " ID", " ( ID ="},
        {"no equals sign", "t Record 1 (ID: 3)  Field: F : n", "", " ( ="},
        {"equals sign right after the parenthesis", "t Record 1 ( = 3)  Field: F : n", "", " ( ="},
        {"parenthesis last before the marker", "t Record 1 (  Field: F : n", "", " ( ="},
        {"parenthesis after the marker", "t Record 1  Field: F : (x = 1)", "Record:", "  Field: "},
        {"equals sign before the parenthesis", "a = b (c  Field: F : n", "", " ( ="},
    };
    for (const ModeCase &c : cases) {
        EntryLineParser parser;
        parser.BeginEntryLines("r.rec");
        ASSERT_TRUE(parser.ParseNoteLine(c.firstLine)) << c.name;
        EXPECT_EQ(parser.RecordLabel(), c.recordLabel) << c.name;
        EXPECT_EQ(parser.EntryMarker(), c.entryMarker) << c.name;
    }
}

TEST(ParseNoteLine, FirstLineWithoutFieldMarkerStops) {
    for (const char *line : {"t Record 1 Field: F : n", "t Record 1  field: F : n", "anything"}) {
        EntryLineParser parser;
        parser.BeginEntryLines("r.rec");
        EXPECT_FALSE(parser.ParseNoteLine(line)) << line;
        EXPECT_EQ(parser.RowCount(), 0u);
        EXPECT_EQ(parser.EntryMarker(), "");
    }
}

TEST(ParseNoteLine, KeyFieldMode) {
    Parsed p;
    Parse(p, {
                 // Fixes the key field ID, but its "(" has no blank ahead: no entry.
                 "t0 Record 1(ID = 5)  Field: F : n",
                 "t1 Record 2 (ID = 6)  Field: G : m",
                 "t2 Record 3 (ID =-1)  Field: H : o",
                 "t3 Record 4 (ID = 7) loose text",
                 "t4 Record 5 (ID = 8",
                 "t5  Field: X : y (ID = 9)",
             });
    ASSERT_FALSE(p.stopped);
    EXPECT_EQ(p.rows, (std::vector<std::string>{
                          "recfile\ttime\tID\tfield\tnote",
                          "r.rec\tt1\t6\tG\tm; ",
                          "r.rec\tt2\t-1\tH\to; ",
                          // No field marker at all: the rest after ")" is the note.
                          "r.rec\tt3\t7\t\tloose text; ",
                          // No ")": empty key, and nothing of the line is lost.
                          "r.rec\tt4\t\t\t8; ",
                          // The key lies in the note; the line's field marker still serves.
                          "r.rec\t\t9\tX\ty (ID = 9); ",
                      }));
    EXPECT_EQ(p.numbers, (std::vector<std::int64_t>{0, 6, -1, 7, 0, 9}));
    EXPECT_EQ(p.parser.FirstNoteTime(), "t1");
    EXPECT_EQ(p.parser.LastNoteTime(), "");
}

struct KeyValueCase {
    const char *line;
    const char *row;
};

// The key value runs to the last ")" ahead of the line's "  Field: ", so
// that a key holding ")" is kept whole; with none there, to the first ")".
TEST(ParseNoteLine, KeyValueRunsToItsClosingParenthesis) {
    const KeyValueCase cases[] = {
        {"t Record 2 (NAME = Smith (jr))  Field: A : x", "r.rec\tt\tSmith (jr)\tA\tx; "},
        {"t Record 2 (NAME = a)b)  Field: A : x", "r.rec\tt\ta)b\tA\tx; "},
        {"t Record 2 (NAME = (x))  Field: A : y)", "r.rec\tt\t(x)\tA\ty); "},
        {"t Record 2 (NAME = plain)  Field: A : (z)", "r.rec\tt\tplain\tA\t(z); "},
        // No ")" ahead of "  Field: ": the first one after it, as before.
        {"t Record 2 (NAME = open  Field: A : n)", "r.rec\tt\topen  Field: A : n\tA\tn); "},
        // No "  Field: " after the key: the first ")".
        {"t Record 2 (NAME = k) rest) more", "r.rec\tt\tk\t\trest) more; "},
    };
    for (const KeyValueCase &c : cases) {
        Parsed p;
        Parse(p, {"t Record 1 (NAME = first)  Field: A : x", c.line});
        ASSERT_EQ(p.rows.size(), 3u) << c.line;
        EXPECT_EQ(p.rows[2], c.row) << c.line;
    }
}

TEST(ParseNoteLine, EmptyKeyLabelMatchesNothingElse) {
    Parsed p;
    Parse(p, {"t Record 1 (ID: 5)  Field: F : n", "t Record 2 (ID: 6)  Field: F : n"});
    EXPECT_FALSE(p.stopped);
    EXPECT_EQ(p.parser.RowCount(), 0u);
    EXPECT_EQ(p.parser.RecordLabel(), "");
}

TEST(ParseNoteLine, EmptyKeyLabelHeader) {
    Parsed p;
    Parse(p, {"t Record 1 ( = 5)  Field: F : n"});
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0], "recfile\ttime\t\tfield\tnote");
    EXPECT_EQ(p.rows[1], "r.rec\tt\t5\tF\tn; ");
}

TEST(ParseNoteLine, TimesOfFirstAndLastEntry) {
    Parsed one;
    Parse(one, {"a Record 1  Field: F : n"});
    EXPECT_EQ(one.parser.FirstNoteTime(), "a");
    EXPECT_EQ(one.parser.LastNoteTime(), "");
    Parsed three;
    Parse(three, {"a Record 1  Field: F : n", "b Record 1  Field: F : n", "c Record 1  Field: F : n"});
    EXPECT_EQ(three.parser.FirstNoteTime(), "a");
    EXPECT_EQ(three.parser.LastNoteTime(), "c");
}

TEST(ParseNoteLine, BeginEntryLinesForgetsTheEarlierRun) {
    Parsed p;
    Parse(p, {"t Record 1 (ID = 5)  Field: F : n"});
    Parse(p, {"u Record 2  Field: G : m"}, "other.rec");
    // The second Parse reads the parser's rows afresh; skip the first run's.
    std::vector<std::string> second(p.rows.end() - 2, p.rows.end());
    EXPECT_EQ(second, (std::vector<std::string>{kRecordHeader, "other.rec\tu\t2\tG\tm; "}));
    EXPECT_EQ(p.parser.RecordLabel(), "Record:");
    EXPECT_EQ(p.parser.OutputRows().Bytes(), kRecordHeader + "\r\nother.rec\tu\t2\tG\tm; ");
}

TEST(ParseNoteLine, LongNoteGrowsInPlace) {
    // A note of many continuation lines: every line lands, in order.
    Parsed p;
    std::vector<std::string> lines{"t Record 1  Field: F : start"};
    std::string expected = "r.rec\tt\t1\tF\tstart; ";
    for (int i = 0; i < 20000; ++i) {
        lines.push_back("line " + std::to_string(i) + ";");
        expected += lines.back();
    }
    Parse(p, lines);
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[1], expected);
}

} // namespace
