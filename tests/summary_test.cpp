// SPDX-License-Identifier: MIT
#include "conversion/reading/summary.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using quentra::BuildSummaryText;
using quentra::SortWords;
using Words = quentra::WordArray;

namespace {

struct SortCase {
    const char *name;
    Words input;
    std::ptrdiff_t highestIndex;
    Words expected;
};

TEST(SortWords, SortsUpToTheHighestIndexOnly) {
    const SortCase cases[] = {
        {"highest index 0", {5, 3, 1}, 0, {5, 3, 1}},
        {"negative highest index", {5, 3, 1}, -1, {5, 3, 1}},
        {"highest index 1", {5, 3, 1}, 1, {3, 5, 1}},
        {"already sorted", {1, 2, 3, 4, 5}, 4, {1, 2, 3, 4, 5}},
        {"descending", {9, 7, 5, 3, 1, 0}, 5, {0, 1, 3, 5, 7, 9}},
        {"all equal", {4, 4, 4, 4}, 3, {4, 4, 4, 4}},
        {"mixed", {0, 12, 5, 12, 9}, 4, {0, 5, 9, 12, 12}},
        {"unsigned order", {0, 65535, 32768, 5, 32767}, 4, {0, 5, 32767, 32768, 65535}},
        {"elements past the highest index untouched", {0, 9, 3, 7, 1, 2}, 3, {0, 3, 7, 9, 1, 2}},
        {"highest index past the end", {3, 2, 1}, 10, {1, 2, 3}},
    };
    for (const SortCase &c : cases) {
        Words words = c.input;
        SortWords(words, c.highestIndex);
        EXPECT_EQ(words, c.expected) << c.name;
    }
}

TEST(SortWords, AlternatingValuesOfAQuarterMillionNotes) {
    // Two record numbers taking turns: the input that made a halving-gap
    // Shell sort quadratic.
    Words words{0};
    for (int i = 0; i < (1 << 18); ++i)
        words.push_back(i % 2 ? 7 : 40000);
    SortWords(words, static_cast<std::ptrdiff_t>(words.size()) - 1);
    EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
    EXPECT_EQ(std::count(words.begin(), words.end(), 7), 1 << 17);
    EXPECT_EQ(words.front(), 0);
    EXPECT_EQ(words.back(), 40000);
}

TEST(SortWords, ManyWordsSortAsAComparisonSortDoes) {
    // Many unsorted words, in four value ranges, go to the library's sort:
    // every value range and the words beyond the highest index must come
    // out as a plain comparison sort leaves them.
    std::mt19937 random(3);
    for (unsigned mask : {0xFFFFu, 0x00FFu, 0xFF00u, 0x0101u}) {
        Words words(300000);
        for (std::uint16_t &word : words)
            word = static_cast<std::uint16_t>(random() & mask);
        Words expected = words;
        const std::ptrdiff_t highestIndex = 250000;
        std::sort(expected.begin(), expected.begin() + highestIndex + 1);
        SortWords(words, highestIndex);
        EXPECT_EQ(words, expected) << "mask " << mask;
    }
}

// The summary with its CRs shown as "|", to keep the expectations readable.
std::string Summary(Words numbers, const char *label = "Record:", const char *recFile = "clinic.rec",
                    const char *first = "12.05.04 09:41", const char *last = "12.05.04 11:30") {
    std::string text = BuildSummaryText({recFile, first, last, label}, numbers);
    std::replace(text.begin(), text.end(), '\r', '|');
    return text;
}

TEST(BuildSummaryText, WorkedExample) {
    Words numbers{0, 12, 5, 12, 9};
    std::string text =
        BuildSummaryText({"clinic.rec", "12.05.04 09:41", "12.05.04 11:30", "Record:"}, numbers);
    EXPECT_EQ(text, "\r EpiData .rec-file: clinic.rec\r\r 4 notes\r First note: 12.05.04 09:41\r"
                    " Last note:  12.05.04 11:30\r\r 3 cases\r Records from 5 (min) to 12 (max)");
    EXPECT_EQ(numbers, (Words{0, 5, 9, 12, 12}));
}

TEST(BuildSummaryText, KeyFieldModeNamesTheKey) {
    EXPECT_EQ(Summary({0, 12, 5, 12, 9}, "PATIENT"),
              "| EpiData .rec-file: clinic.rec|| 4 notes| First note: 12.05.04 09:41|"
              " Last note:  12.05.04 11:30|| 3 cases| \"PATIENT\" from 5 (min) to 12 (max)");
    EXPECT_EQ(Summary({0, 302, 302}, "PATIENT"),
              "| EpiData .rec-file: clinic.rec|| 2 notes| First note: 12.05.04 09:41|"
              " Last note:  12.05.04 11:30|| 1 case| \"PATIENT\" from 302 (min) to 302 (max)");
}

struct SummaryCase {
    const char *name;
    Words numbers;
    const char *label;
    const char *recFile;
    const char *last;
    const char *expected;
};

TEST(BuildSummaryText, EdgeCases) {
    const SummaryCase cases[] = {
        {"one note",
         {0, 17},
         "Record:",
         "a.rec",
         "",
         "| EpiData .rec-file: a.rec|| 1 note| First note: T|"
         " Last note:  || 1 case| Records from 17 (min) to 17 (max)"},
        {"one note on record 0",
         {0, 0},
         "Record:",
         "a.rec",
         "",
         "| EpiData .rec-file: a.rec|| 1 note| First note: T|"
         " Last note:  || 0 cases| Records from 0 (min) to 0 (max)"},
        {"record 0 among others",
         {0, 4, 0, 4},
         "Record:",
         "a.rec",
         "L",
         "| EpiData .rec-file: a.rec|| 3 notes| First note: T|"
         " Last note:  L|| 1 case| Records from 0 (min) to 4 (max)"},
        {"values from 32768 sort high",
         {0, 5, 32768, 65535},
         "Record:",
         "a.rec",
         "L",
         "| EpiData .rec-file: a.rec|| 3 notes| First note: T|"
         " Last note:  L|| 3 cases| Records from 5 (min) to 65535 (max)"},
        {"empty data file and empty key label",
         {0, 1, 2},
         "",
         "",
         "L",
         "| EpiData .rec-file: || 2 notes| First note: T|"
         " Last note:  L|| 2 cases| \"\" from 1 (min) to 2 (max)"},
        {"label in another case is a key field",
         {0, 1},
         "record:",
         "a.rec",
         "",
         "| EpiData .rec-file: a.rec|| 1 note| First note: T|"
         " Last note:  || 1 case| \"record:\" from 1 (min) to 1 (max)"},
    };
    for (const SummaryCase &c : cases)
        EXPECT_EQ(Summary(c.numbers, c.label, c.recFile, "T", c.last), c.expected) << c.name;
}

TEST(BuildSummaryText, MoreNotesThanSixteenBitsCount) {
    Words numbers{0};
    for (int i = 0; i < 100000; ++i)
        numbers.push_back(static_cast<std::uint16_t>(i));
    std::string text = Summary(numbers);
    EXPECT_NE(text.find("| 100000 notes|"), std::string::npos) << text;
    EXPECT_NE(text.find("| 65535 cases|"), std::string::npos) << text;
    EXPECT_NE(text.find("from 0 (min) to 65535 (max)"), std::string::npos) << text;
}

// The summary of a whole conversion, its last two lines: the cases and
// the range of the record numbers or key values, read at full width.
struct CasesCase {
    const char *name;
    std::vector<const char *> entries; // the part of each entry line between the time and "  Field: "
    const char *cases;
    const char *range;
};

TEST(ConversionSummary, CasesAndRangeAtFullWidth) {
    const CasesCase cases[] = {
        {"a record above 16 bits", {"Record 70000"}, " 1 case", " Records from 70000 (min) to 70000 (max)"},
        {"a record of 2^32",
         {"Record 4294967296"},
         " 1 case",
         " Records from 4294967296 (min) to 4294967296 (max)"},
        {"seven records, 0 among them",
         {"Record 0", "Record 3", "Record 4", "Record 5", "Record 65535", "Record 70000", "Record 4294967296",
          "Record 70000"},
         " 6 cases",
         " Records from 0 (min) to 4294967296 (max)"},
        {"a record of -1 is below the others",
         {"Record 5", "Record -1", "Record 65535"},
         " 3 cases",
         " Records from -1 (min) to 65535 (max)"},
        {"record 0 among others",
         {"Record 4", "Record 0", "Record 4"},
         " 1 case",
         " Records from 0 (min) to 4 (max)"},
        {"65536 and 1 are two cases",
         {"Record 65536", "Record 1"},
         " 2 cases",
         " Records from 1 (min) to 65536 (max)"},
        {"texts read as numbers in record mode",
         {"Record 17a", "Record A17", "Record x12"},
         " 2 cases",
         " Records from 0 (min) to 18 (max)"},
        {"reading stops above 10^17 - 1",
         {"Record 1234567890123456789"},
         " 1 case",
         " Records from 123456789012345678 (min) to 123456789012345678 (max)"},
        {"text keys",
         {"Record 1 (PATID = AB12)", "Record 2 (PATID = CD34)", "Record 3 (PATID = AB12)"},
         " 2 cases",
         " \"PATID\" from AB12 (min) to CD34 (max)"},
        {"text and number keys are all texts, in byte order",
         {"Record 1 (PATID = 9)", "Record 2 (PATID = AB)", "Record 3 (PATID = 10)", "Record 4 (PATID = 9)",
          "Record 5 (PATID = 0x10)"},
         " 4 cases",
         " \"PATID\" from 0x10 (min) to AB (max)"},
        {"an empty key is no case among texts",
         {"Record 1 (PATID = )", "Record 2 (PATID = AB)"},
         " 1 case",
         " \"PATID\" from AB (min) to AB (max)"},
        {"a key with \")\" whole",
         {"Record 1 (NAME = Smith (jr))", "Record 2 (NAME = Jones)", "Record 3 (NAME = Smith (jr))"},
         " 2 cases",
         " \"NAME\" from Jones (min) to Smith (jr) (max)"},
        {"number keys: 007 is 7, an empty key is 0",
         {"Record 1 (ID = 007)", "Record 2 (ID = 7)", "Record 3 (ID = )", "Record 4 (ID = 70000)"},
         " 2 cases",
         " \"ID\" from 0 (min) to 70000 (max)"},
        {"number keys among texts are texts however written",
         {"Record 1 (ID = 7)", "Record 2 (ID = 007)", "Record 3 (ID = 70000)", "Record 4 (ID = x)",
          "Record 5 (ID = 0)", "Record 6 (ID = 100000000000000000000)", "Record 7 (ID = 7)"},
         " 6 cases",
         " \"ID\" from 0 (min) to x (max)"},
        {"a key of -1 is a text",
         {"Record 1 (ID = -1)", "Record 2 (ID = 5)"},
         " 2 cases",
         " \"ID\" from -1 (min) to 5 (max)"},
    };
    for (const CasesCase &c : cases) {
        std::string notes = "Data entry notes for s.rec\r\n--\r\n";
        int minute = 10;
        // Each entry twice over, with a continuation line, so that small
        // chunks put its rows in pieces on several threads.
        for (int pass = 0; pass < 2; ++pass)
            for (const char *entry : c.entries)
                notes +=
                    "12.05.04 09:" + std::to_string(minute++) + " " + entry + "  Field: F : n\r\nmore\r\n";
        for (std::size_t chunkSize :
             {std::size_t{16}, std::size_t{100}, quentra::ConversionRun::kChunkSize}) {
            const quentra::test::Conversion result = quentra::test::ConvertBytes(notes, chunkSize);
            ASSERT_EQ(result.end, quentra::RunEnd::Converted) << c.name;
            const std::string &summary = result.window.summary;
            const std::size_t rangeAt = summary.rfind('\r');
            const std::size_t casesAt = summary.rfind('\r', rangeAt - 1);
            EXPECT_EQ(summary.substr(casesAt + 1, rangeAt - casesAt - 1), c.cases)
                << c.name << ", " << chunkSize;
            EXPECT_EQ(summary.substr(rangeAt + 1), c.range) << c.name << ", " << chunkSize;
        }
    }
}

TEST(ConversionSummary, NothingBeyondACtrlZCounts) {
    std::string notes = "Data entry notes for s.rec\r\n--\r\n";
    for (int i = 0; i < 200; ++i)
        notes += "t Record " + std::to_string(i % 2 ? 70000 : 5) + "  Field: F : n\r\n";
    notes += "\x1a t Record 4294967296  Field: F : n\r\n";
    for (int i = 0; i < 200; ++i)
        notes += "t Record " + std::to_string(80000 + i) + " (K = x)  Field: F : n\r\n";
    for (std::size_t chunkSize : {std::size_t{64}, quentra::ConversionRun::kChunkSize}) {
        const quentra::test::Conversion result = quentra::test::ConvertBytes(notes, chunkSize);
        EXPECT_NE(result.window.summary.find("\r 2 cases\r Records from 5 (min) to 70000 (max)"),
                  std::string::npos)
            << result.window.summary;
    }
}

} // namespace
