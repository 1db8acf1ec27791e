// SPDX-License-Identifier: MIT
// Inputs of unusual size and shape: each must convert completely, in one
// piece, whatever its bytes.

#include "tests/conversion_properties.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace quentra;
using namespace quentra::test;

namespace {

// The first line must open with these words, and what follows them fills the recfile column. The
// second line is skipped whatever it holds.
const std::string kHeader = "Data entry notes for big.rec\r\n----\r\n";
// The header row when the first entry has no "(" ahead of "  Field: "; a key field's label would
// stand in place of "record".
const std::string kRecordRow = "recfile\ttime\trecord\tfield\tnote\r\n";

TEST(LargeInput, OneLineOfAHundredMegabytes) {
    const std::string note(100'000'000, 'x');
    Conversion c = ConvertBytes(kHeader + "t Record 1  Field: F : " + note + "\r\n");
    ASSERT_EQ(c.end, RunEnd::Converted);
    const std::string row = "big.rec\tt\t1\tF\t";
    // The 4 bytes are the "; " after the note and the row's CR LF. Asserted, because the checks
    // below index into the output by these lengths.
    ASSERT_EQ(c.output.size(), kRecordRow.size() + row.size() + note.size() + 4);
    EXPECT_EQ(c.output.compare(kRecordRow.size(), row.size(), row), 0);
    // The first byte that is not an x must come right after the note, so a byte lost, doubled or
    // changed where pieces were joined shows.
    EXPECT_EQ(c.output.find_first_not_of('x', kRecordRow.size() + row.size()),
              kRecordRow.size() + row.size() + note.size());
    EXPECT_EQ(c.output.substr(c.output.size() - 4), "; \r\n");
}

TEST(LargeInput, LinesLongerThanAChunkAnywhere) {
    // Lines longer than a chunk, which grows for them: as the first entry
    // (behind the header row), as a later entry, as a continuation line,
    // with a key field and a stray CR in them.
    const std::string a(700'000, 'a'), b(300'000, 'b'), c(1'000'000, 'c');
    // The first entry's " (ID =" makes ID the key for the whole run. Both stray CRs are dropped:
    // "G\r :" yields the field G, and the two runs of c join into one of 2,000,000 bytes.
    const std::string notes = kHeader + "t1 Record 1 (ID = 5)  Field: F : " + a + "\r\n" + "short\r\n" +
                              "t2" + b + " Record 2 (ID = 6)  Field: G\r : " + b + "\r\n" + c + "\r" + c +
                              "\r\n" + "t3 Record 3 (ID = 7)  Field: H : end\r\n";
    Conversion r = ConvertBytes(notes);
    ASSERT_EQ(r.end, RunEnd::Converted);
    EXPECT_EQ(r.output, "recfile\ttime\tID\tfield\tnote\r\n"
                        "big.rec\tt1\t5\tF\t" +
                            a +
                            "; short\r\n"
                            "big.rec\tt2" +
                            b + "\t6\tG\t" + b + "; " + c + c +
                            "\r\n"
                            "big.rec\tt3\t7\tH\tend; \r\n");
}

TEST(LargeInput, OneNoteOfAMillionContinuationLines) {
    std::string notes = kHeader + "t Record 1  Field: F : start\r\n";
    std::string expected = "big.rec\tt\t1\tF\tstart; ";
    for (int i = 0; i < 1'000'000; ++i) {
        std::string line = "line " + std::to_string(i) + ",";
        notes += line + "\r\n";
        expected += line;
    }
    Conversion c = ConvertBytes(notes);
    ASSERT_EQ(c.end, RunEnd::Converted);
    EXPECT_EQ(c.output, kRecordRow + expected + "\r\n");
    // Only the entry line counts as a note. The CR on each side keeps "11 note" or "1 notes" from
    // matching.
    EXPECT_NE(c.window.summary.find("\r 1 note\r"), std::string::npos);
}

TEST(LargeInput, AMillionNotesOnTwoRecordsTakingTurns) {
    std::string notes = kHeader;
    // Even turns give 40001 and odd ones 17, so 500,000 rows each.
    for (int i = 0; i < 1'000'000; ++i)
        notes += i % 2 ? "t Record 17  Field: F : n\r\n" : "t Record 40001  Field: F : n\r\n";
    Conversion c = ConvertBytes(notes);
    ASSERT_EQ(c.end, RunEnd::Converted);
    // sizeof counts the literal's closing NUL, hence the - 1: rows of 20 and 23 bytes, 21,500,000
    // in all behind the header row.
    EXPECT_EQ(c.output.size(), kRecordRow.size() + 500'000 * (sizeof "big.rec\tt\t17\tF\tn; \r\n" - 1) +
                                   500'000 * (sizeof "big.rec\tt\t40001\tF\tn; \r\n" - 1));
    EXPECT_NE(c.window.summary.find("\r 1000000 notes\r"), std::string::npos) << c.window.summary;
    // Neighbouring rows never share a record, so counting changes of record would give a million
    // cases instead of 2.
    EXPECT_NE(c.window.summary.find("\r 2 cases\r Records from 17 (min) to 40001 (max)"), std::string::npos);
}

TEST(LargeInput, RandomBytesAfterAValidStart) {
    // A fixed seed gives the same bytes on every run.
    std::mt19937 random(7);
    // Without a valid entry first, a random line lacking "  Field: " would end the run as
    // NotNotesFile; after it, such lines just continue the note.
    std::string notes = kHeader + "t Record 1  Field: F : first\r\n";
    for (int i = 0; i < 4'000'000; ++i)
        notes += static_cast<char>(random() & 0xFF);
    Conversion c = ConvertBytes(notes);
    ASSERT_EQ(c.end, RunEnd::Converted);
    EXPECT_EQ(BrokenProperty(c.rowCount, c.recordLabel, c.output, c.window.summary), nullptr);
    EXPECT_EQ(c.output.compare(0, kRecordRow.size(), kRecordRow), 0);
    Conversion lf = ConvertBytes(WithLineFeedEnds(notes));
    // A plain truth check, so a failure does not print both binary outputs.
    EXPECT_TRUE(lf.output == c.output) << "LF line ends give the output of CR LF ones";
    EXPECT_EQ(lf.window.summary, c.window.summary);
}

TEST(LargeInput, NulAndHighBytesInEveryColumn) {
    // The length is needed: without it the string would end at the leading NUL and be empty.
    const std::string n("\0\x80\xff", 3);
    std::string notes = "Data entry notes for r" + n + ".rec\r\n" + n + "\r\n" + "t" + n + " Record 5" + n +
                        "  Field: F" + n + " : note" + n + "\r\n" + n + "more\r\n";
    Conversion c = ConvertBytes(notes);
    ASSERT_EQ(c.end, RunEnd::Converted);
    EXPECT_EQ(c.output, kRecordRow + "r" + n + ".rec\tt" + n + "\t5" + n + "\tF" + n + "\tnote" + n + "; " +
                            n + "more\r\n");
    // The record column keeps the three extra bytes, yet the summary must still read the number as
    // 5.
    EXPECT_NE(c.window.summary.find("Records from 5 (min) to 5 (max)"), std::string::npos);
}

} // namespace
