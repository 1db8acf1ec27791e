// SPDX-License-Identifier: MIT
// The rows' columns as the table formats get them: where the parser ended
// each column, not where a TAB happens to stand. Every expected cell below
// is written by hand from the rules of entry lines.
#include "conversion/conversion.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quentra;
using quentra::test::Bytes;
using quentra::test::MemorySource;

namespace {

using Row = std::vector<std::string>;

// An output in memory.
class Memory : public OutputWriter {
  public:
    // The name is ignored, so the "out" passed to Convert() creates no file.
    void Open(const std::string &) override {}
    void Write(std::string_view bytes) override { text.append(bytes); }
    void Close() override { closed = true; }
    std::string text;
    bool closed = false;
};

// Copies the cells into strings that outlive the callback. As Row is a vector here, comparing two
// rows also compares how many columns they have.
Row AsRow(const formats::RowCells &cells) { return Row(cells.begin(), cells.end()); }

// Collects one pass in the order the rows are handed on, so comparing the result checks order and
// number as well as content.
std::vector<Row> AllRows(const formats::Rows &rows, bool last) {
    std::vector<Row> all;
    rows.ForEach([&all](const formats::RowCells &cells) { all.push_back(AsRow(cells)); }, last);
    return all;
}

struct Case {
    const char *name;
    std::string notes;
    Row header;
    // True where the third column holds the record number and is headed "record"; false where it
    // holds a key value and is headed by the key field's name.
    bool recordMode;
    std::vector<Row> rows;
};

// In key mode the value in brackets is the cell, not the record number: "Record 3 (ID = 3\t02)"
// gives "3\t02". Continuation lines are joined with \n and keep their leading blanks. An empty
// note takes no \n before its first continuation line, so "Field: I : " followed by "y" gives "y",
// while a note of one blank followed by "  x" gives " \n  x".
std::vector<Case> Cases() {
    const std::string longTime(300, 't');    // longer than a short column's record
    const std::string longField(70000, 'F'); // longer than 16 bits
    return {
        {"TABs in the data file's name, the time, a field name and a note",
         Bytes("Data entry notes for clinic\t.rec\r\n--\r\n"
               "12.05.04\t09:41 Record 17  Field: AGE\tX : checked\r\n"
               "value taken\tfrom the card\r\n"
               "12.05.04 10:02 Record 18  Field: W : n\tote\r\n"),
         {"recfile", "time", "record", "field", "note"},
         true,
         {{"clinic\t.rec", "12.05.04\t09:41", "17", "AGE\tX", "checked\nvalue taken\tfrom the card"},
          {"clinic\t.rec", "12.05.04 10:02", "18", "W", "n\tote"}}},
        {"a TAB in a key value and in a field name",
         Bytes("Data entry notes for k.rec\r\n--\r\n"
               "t1 Record 3 (ID = 3\t02)  Field: F : a\r\n"
               "t2 Record 4 (ID = 7)  Field: G\tH : b\r\n"),
         {"recfile", "time", "ID", "field", "note"},
         false,
         {{"k.rec", "t1", "3\t02", "F", "a"}, {"k.rec", "t2", "7", "G\tH", "b"}}},
        {"a TAB in a key field's name, a data file named TAB, no time",
         Bytes("Data entry notes for \t\r\n--\r\n"
               "(1) Record 5 (PA\tT = 9)  Field: X\t : \t\r\n"
               "\t\r\n"
               "Record 6 (PA\tT = 10)  Field: Y :\r\n"),
         {"recfile", "time", "PA\tT", "field", "note"},
         false,
         {{"\t", "(1)", "9", "X\t", "\t\n\t"}, {"\t", "", "10", "Y", ""}}},
        {"columns too long for a byte's length, and many continuation lines",
         "Data entry notes for r.rec\r\n--\r\n" + longTime + " Record 1  Field: " + longField + " : x\r\n" +
             "a\r\nb\r\nc\r\n" + "t Record 2  Field: G : y\r\n",
         {"recfile", "time", "record", "field", "note"},
         true,
         {{"r.rec", longTime, "1", longField, "x\na\nb\nc"}, {"r.rec", "t", "2", "G", "y"}}},
        {"notes of continuation lines only, empty notes, a note of one blank",
         "Data entry notes for r.rec\r\n--\r\n"
         "t Record 1  Field: F\r\nfirst\r\n second\r\n"
         "t Record 2  Field: G : \r\n"
         "t Record 3  Field: H :  \r\n  x\r\n"
         "t Record 4  Field: I : \r\ny\r\n",
         {"recfile", "time", "record", "field", "note"},
         true,
         {{"r.rec", "t", "1", "F", "first\n second"},
          {"r.rec", "t", "2", "G", ""},
          {"r.rec", "t", "3", "H", " \n  x"},
          {"r.rec", "t", "4", "I", "y"}}},
    };
}

TEST(RowsTest, ColumnsAreWhereTheParserEndedThem) {
    for (const Case &c : Cases()) {
        // Small chunks cut the lines into many pieces on several threads,
        // with continuation lines in other pieces than their entry line.
        for (std::size_t chunkSize :
             {std::size_t{1}, std::size_t{7}, std::size_t{64}, NotesConversion::kChunkSize}) {
            // Conversion, source and output are made anew for each chunk size, so nothing is
            // carried over from the run before.
            NotesConversion conversion(chunkSize);
            MemorySource source(c.notes);
            Memory memory;
            // Convert() gives nullopt when it succeeds. The ASSERT stops the test otherwise,
            // because the rows read below would mean nothing after a failure.
            ASSERT_EQ(
                conversion.Convert("n.not", {formats::OutputFormat::Csv, nullptr}, memory, "out", &source),
                std::nullopt)
                << c.name;
            // The rows are read from the conversion itself, without calling Finish(), so
            // `conversion` has to stay alive while they are used.
            const formats::Rows &rows = conversion.Rows();
            EXPECT_EQ(AsRow(rows.Header()), c.header) << c.name;
            EXPECT_EQ(rows.RecordMode(), c.recordMode) << c.name;
            EXPECT_EQ(rows.Count(), c.rows.size()) << c.name;
            // Every pass gives the same rows, the last one too.
            EXPECT_EQ(AllRows(rows, false), c.rows) << c.name << ", chunks of " << chunkSize;
            // The pass marked as last has to come after the other one: it may release the rows.
            EXPECT_EQ(AllRows(rows, true), c.rows) << c.name << ", chunks of " << chunkSize;
        }
    }
}

TEST(RowsTest, ManyRowsAcrossPiecesComeInFileOrder) {
    std::string notes = "Data entry notes for m.rec\r\n--\r\n";
    std::vector<Row> expected;
    // Row 0 gets both continuation lines, row 7 the first, row 11 the second and row 77 both
    // again, so rows of one, two and three lines are mixed. Row 77's note is "note 77\nmore 77\n
    // again 77", with the blank before "again" kept.
    for (int i = 0; i < 40000; ++i) {
        const std::string n = std::to_string(i);
        // The number stands in the time, record, field and note, so a column taken from a
        // neighbouring row shows up as a difference.
        notes += "t" + n + "\tx Record " + n + "  Field: F" + n + " : note " + n + "\r\n";
        std::string note = "note " + n;
        if (i % 7 == 0) {
            notes += "more " + n + "\r\n";
            note += "\nmore " + n;
        }
        if (i % 11 == 0) {
            notes += " again " + n + "\r\n";
            note += "\n again " + n;
        }
        expected.push_back({"m.rec", "t" + n + "\tx", n, "F" + n, note});
    }
    // Pieces parsed side by side by up to four threads, or by one, are
    // handed on in file order; rows whose continuation lines lie in the
    // next piece are whole.
    for (unsigned threads : {1u, 4u})
        for (std::size_t chunkSize : {std::size_t{100}, std::size_t{4096}, NotesConversion::kChunkSize}) {
            NotesConversion conversion(chunkSize, threads);
            MemorySource source(notes);
            Memory memory;
            ASSERT_EQ(
                conversion.Convert("n.not", {formats::OutputFormat::Csv, nullptr}, memory, "out", &source),
                std::nullopt);
            EXPECT_EQ(conversion.Rows().Count(), expected.size());
            // Here the first pass is already the last one, so the rows must be complete without an
            // earlier pass.
            EXPECT_EQ(AllRows(conversion.Rows(), true), expected)
                << chunkSize << ", " << threads << " threads";
        }
}

// The row store keeps a row's time, record and field lengths in a byte
// each, 255 marking a row kept whole apart: columns of 254, 255 and 256
// bytes, alone and together, between short rows, in both modes.
struct BoundaryCase {
    const char *name;
    // Chooses how `record` is written into the notes: as the key value in brackets when true, as
    // the record number itself when false.
    bool keyMode;
    std::string time, record, field;
};

TEST(RowsTest, ColumnsAroundTheByteLengthBoundary) {
    const std::string t254(254, 't'), t255(255, 't'), t256(256, 't');
    // Record numbers of 254 to 256 digits: zeros ahead of 17.
    const std::string r254 = std::string(252, '0') + "17", r255 = std::string(253, '0') + "17",
                      r256 = std::string(254, '0') + "17";
    const std::string k254(254, 'k'), k255(255, 'k'), k256(256, 'k');
    const std::string f254(254, 'F'), f255(255, 'F'), f256(256, 'F');
    const BoundaryCase cases[] = {
        {"time of 254", false, t254, "17", "F"},       {"time of 255", false, t255, "17", "F"},
        {"time of 256", false, t256, "17", "F"},       {"record of 254", false, "t", r254, "F"},
        {"record of 255", false, "t", r255, "F"},      {"record of 256", false, "t", r256, "F"},
        {"key value of 254", true, "t", k254, "F"},    {"key value of 255", true, "t", k255, "F"},
        {"key value of 256", true, "t", k256, "F"},    {"field of 254", false, "t", "17", f254},
        {"field of 255", false, "t", "17", f255},      {"field of 256", false, "t", "17", f256},
        {"all three of 254", false, t254, r254, f254}, {"all three of 255", false, t255, r255, f255},
        {"all three of 256", false, t256, r256, f256}, {"254, 255 and 256", false, t254, r255, f256},
        {"256, 255 and 254", true, t256, k255, f254},  {"255, 254 and 255, a key", true, t255, k254, f255},
    };
    for (const BoundaryCase &c : cases) {
        const std::string recordPart =
            c.keyMode ? " Record 2 (ID = " + c.record + ")" : " Record " + c.record;
        // A short row on either side of the long one, each with a
        // continuation line.
        const std::string notes = std::string("Data entry notes for b.rec\r\n--\r\n") + "a Record 1" +
                                  (c.keyMode ? " (ID = 1)" : "") + "  Field: A : one\r\nmore\r\n" + c.time +
                                  recordPart + "  Field: " + c.field + " : two\r\nnext\r\n" + "c Record 3" +
                                  (c.keyMode ? " (ID = 3)" : "") + "  Field: C : three\r\n";
        const Row header{"recfile", "time", c.keyMode ? "ID" : "record", "field", "note"};
        const std::vector<Row> expected{{"b.rec", "a", "1", "A", "one\nmore"},
                                        {"b.rec", c.time, c.record, c.field, "two\nnext"},
                                        {"b.rec", "c", "3", "C", "three"}};
        const std::string expectedText =
            std::string(c.keyMode ? "recfile\ttime\tID\tfield\tnote" : "recfile\ttime\trecord\tfield\tnote") +
            "\r\nb.rec\ta\t1\tA\tone; more\r\nb.rec\t" + c.time + "\t" + c.record + "\t" + c.field +
            "\ttwo; next\r\nb.rec\tc\t3\tC\tthree; \r\n";
        for (std::size_t chunkSize : {std::size_t{64}, NotesConversion::kChunkSize}) {
            {
                NotesConversion conversion(chunkSize);
                MemorySource source(notes);
                Memory memory;
                ASSERT_EQ(conversion.Convert("n.not", {}, memory, "out", &source), std::nullopt) << c.name;
                conversion.Finish();
                EXPECT_EQ(memory.text, expectedText) << c.name << ", chunks of " << chunkSize;
            }
            NotesConversion conversion(chunkSize);
            MemorySource source(notes);
            Memory memory;
            ASSERT_EQ(
                conversion.Convert("n.not", {formats::OutputFormat::Csv, nullptr}, memory, "out", &source),
                std::nullopt)
                << c.name;
            EXPECT_EQ(AsRow(conversion.Rows().Header()), header) << c.name;
            EXPECT_EQ(AllRows(conversion.Rows(), false), expected) << c.name << ", chunks of " << chunkSize;
            // The last pass, which may give the rows' memory back, last.
            EXPECT_EQ(AllRows(conversion.Rows(), true), expected) << c.name << ", chunks of " << chunkSize;
        }
    }
}

TEST(RowsTest, TabDelimitedTextIsTheSameInAnyPieces) {
    // However the lines are cut into pieces and threads, the bytes written
    // are those of the whole file read in one chunk on one thread.
    for (const Case &c : Cases()) {
        // Runs one whole conversion and returns its text. `c` is captured by reference, which
        // holds because the lambda is used within the same turn of the loop.
        const auto convert = [&c](std::size_t chunkSize, unsigned threads) {
            NotesConversion conversion(chunkSize, threads);
            MemorySource source(c.notes);
            Memory memory;
            // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not
            // compile in a lambda that returns a string.
            EXPECT_EQ(conversion.Convert("n.not", {}, memory, "out", &source), std::nullopt) << c.name;
            conversion.Finish();
            EXPECT_TRUE(memory.closed) << c.name;
            // An output is finished once.
            EXPECT_THROW(conversion.Finish(), std::logic_error) << c.name;
            // Returned by value, since `memory` ends with the lambda.
            return memory.text;
        };
        // The yardstick for this case. The comparisons below show that the pieces make no
        // difference, not that the text itself is right; the boundary test above compares with
        // text written out in full.
        const std::string whole = convert(NotesConversion::kChunkSize, 1);
        for (unsigned threads : {1u, 4u})
            for (std::size_t chunkSize : {std::size_t{1}, std::size_t{7}, std::size_t{64}})
                EXPECT_EQ(convert(chunkSize, threads), whole)
                    << c.name << ", " << chunkSize << ", " << threads;
    }
}

} // namespace
