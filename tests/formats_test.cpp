// SPDX-License-Identifier: MIT
// Code pages, the display text, and what every table format shares: notes
// cut into pieces, the record or key column's type, names, escapes; csv
// written from rows given by hand.

#include "conversion/formats/output_formats.h"
#include "conversion/formats/rows.h"
#include "conversion/formats/table.h"
#include "conversion/formats/table_writers.h"
#include "conversion/formats/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace quentra {
namespace formats {
namespace {

TEST(CodePageTest, Windows1252ByteTable) {
    const CodePage page = CodePage::Windows1252();
    struct Case {
        unsigned char byte;
        const char *utf8;
    } cases[] = {
        {0x00, "\0"}, // a literal: a temporary string's text would be gone before the test reads it
        {'A', "A"},         {0x80, "\xE2\x82\xAC"}, // euro sign
        {0x81, "\xC2\x81"},                         // the five bytes Windows-1252 leaves undefined
        {0x8D, "\xC2\x8D"}, {0x8F, "\xC2\x8F"},     {0x90, "\xC2\x90"},
        {0x9D, "\xC2\x9D"}, {0x93, "\xE2\x80\x9C"}, // left double quotation mark
        {0x9F, "\xC5\xB8"},                         // Y with diaeresis
        {0xA0, "\xC2\xA0"}, {0xE9, "\xC3\xA9"},     {0xFF, "\xC3\xBF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(std::string(c.utf8, c.byte == 0 ? 1 : std::char_traits<char>::length(c.utf8)),
                  page.Utf8(c.byte))
            << int(c.byte);
}

TEST(CodePageTest, NamedCodePages) {
    struct Case {
        const char *name;
        unsigned char byte;
        const char *utf8;
    } cases[] = {
        {"cp1250", 0x8A, "\xC5\xA0"},       // S with caron
        {"CP1250", 0x81, "\xC2\x81"},       // undefined there too
        {"windows-1250", 0xB9, "\xC4\x85"}, // a with ogonek
        {"ISO-8859-2", 0xA1, "\xC4\x84"},   // A with ogonek
        {"cp850", 0x81, "\xC3\xBC"},        // u with diaeresis
        {"windows-1252", 0x80, "\xE2\x82\xAC"},
        {"windows-1252", 0x9D, "\xC2\x9D"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.utf8, CodePage::Named(c.name).Utf8(c.byte)) << c.name << " " << int(c.byte);
}

TEST(CodePageTest, RefusesUnknownNames) {
    // The code pages refused for what they are: code_pages_test.cpp.
    for (const char *name : {"no-such-code-page", ""})
        EXPECT_THROW(CodePage::Named(name), UnknownCodePage) << name;
}

TEST(DisplayTextTest, Utf8StaysOtherTextIsDecoded) {
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain", "plain"},
        {"st\xC3\xBC"
         "die",
         "st\xC3\xBC"
         "die"}, // valid UTF-8 stays
        {"st\xFC"
         "die",
         "st\xC3\xBC"
         "die"},                                          // Windows-1252
        {"\xC3\xBC\xFC", "\xC3\x83\xC2\xBC\xC3\xBC"},     // mixed: all of it read as Windows-1252
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                 // overlong form is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // nor is a surrogate
        {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},             // nor a cut sequence
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},         // four bytes
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.shown, DisplayText(c.text)) << c.text;
    EXPECT_EQ("\xC5\xA0", DisplayText("\x8A", CodePage::Named("cp1250")));
}

TEST(CellDecoderTest, ReplacesWhatTheFormatCannotHold) {
    const CodePage page = CodePage::Windows1252();
    const std::string cell("a\0\x01\t\x1F\x7F\x81\xE9", 8);
    CellDecoder text(page, CellDecoder::Holds::AllButNul);
    std::string out;
    text.Append(out, cell);
    EXPECT_EQ(std::string("a\xEF\xBF\xBD\x01\t\x1F\x7F\xC2\x81\xC3\xA9"), out);
    EXPECT_EQ(1u, text.Replaced());

    CellDecoder xml(page, CellDecoder::Holds::XmlCharactersOnly);
    out.clear();
    xml.Append(out, cell);
    EXPECT_EQ(std::string("a\xEF\xBF\xBD\xEF\xBF\xBD\t\xEF\xBF\xBD\x7F\xC2\x81\xC3\xA9"), out);
    EXPECT_EQ(3u, xml.Replaced());
}

TEST(KeyVariableNameTest, ValidUniqueNamesAfterTheFixedOnes) {
    struct Case {
        std::string header; // the third header cell: "record" or the key field
        std::string stata;
        std::string spss;
    } cases[] = {
        {"record", "record", "record"},
        {"PATIENT", "PATIENT", "PATIENT"},
        {"Patient No.", "Patient_No_", "Patient_No_"},
        {"", "v", "v"},
        {"2nd id", "v2nd_id", "v2nd_id"},
        {"_id", "v_id", "v_id"},
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         "Gr__e", "Gr__e"}, // one "_" for each character
        // The fixed columns keep their names; the continuation columns
        // are named after the key (below).
        {"TIME", "TIME_2", "TIME_2"},
        {"NOTE", "NOTE_2", "NOTE_2"},
        {"note", "note_2", "note_2"},
        {"Field", "Field_2", "Field_2"},
        {"recfile", "recfile_2", "recfile_2"},
        {"N0001", "N0001", "N0001"},
        {"n9999", "n9999", "n9999"},
        {"n00001", "n00001", "n00001"},
        {"n001", "n001", "n001"},
        {"notes", "notes", "notes"},
        {"with", "with_", "with_"},
        {"BY", "BY", "BY_"},
        {"str12", "vstr12", "str12"},
        {"str1", "vstr1", "str1"},
        {"Str1a", "vStr1a", "Str1a"},
        {"str", "str", "str"},
        {"stra1", "stra1", "stra1"},
        {"strL", "strL_", "strL"},
        {"long", "long_", "long"},
        {std::string(40, 'k'), std::string(32, 'k'), std::string(32, 'k')},
        {std::string(40, 'k') + "note", std::string(32, 'k'), std::string(32, 'k')},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.stata, KeyVariableName(c.header, StataNameRules())) << c.header;
        EXPECT_EQ(c.spss, KeyVariableName(c.header, SpssNameRules())) << c.header;
    }
}

TEST(ContinuationNameTest, FiveLettersThatDifferFromEachOtherAndFromNote) {
    EXPECT_EQ("n0001", ContinuationName(1));
    EXPECT_EQ("n0042", ContinuationName(42));
    EXPECT_EQ("n9999", ContinuationName(kMaxContinuations));
    std::vector<std::string> prefixes = {"note"};
    for (std::size_t number = 1; number <= kMaxContinuations; ++number)
        prefixes.push_back(ContinuationName(number).substr(0, 5));
    std::sort(prefixes.begin(), prefixes.end());
    EXPECT_EQ(prefixes.end(), std::adjacent_find(prefixes.begin(), prefixes.end()));
}

TEST(SavDictionaryNamesTest, ShortNamesAndSegmentsAsReadStatWritesThem) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::size_t> bytes;
        std::vector<std::string> written;
    } cases[] = {
        {{"recfile", "Patient_No_", "n0001"}, {5, 0, 255}, {"RECFILE", "PATIENT_", "N0001"}},
        // 256 bytes: two segments; 504 still two, 505 three.
        {{"note"}, {256}, {"NOTE", "NOTE1"}},
        {{"note", "n0001"}, {504, 505}, {"NOTE", "NOTE1", "N0001", "N00011", "N00012"}},
        // 9,324 bytes: 37 segments, the last named with "0".
        {{"note"}, {9324}, {"NOTE",  "NOTE1", "NOTE2", "NOTE3", "NOTE4", "NOTE5", "NOTE6", "NOTE7",
                            "NOTE8", "NOTE9", "NOTEA", "NOTEB", "NOTEC", "NOTED", "NOTEE", "NOTEF",
                            "NOTEG", "NOTEH", "NOTEI", "NOTEJ", "NOTEK", "NOTEL", "NOTEM", "NOTEN",
                            "NOTEO", "NOTEP", "NOTEQ", "NOTER", "NOTES", "NOTET", "NOTEU", "NOTEV",
                            "NOTEW", "NOTEX", "NOTEY", "NOTEZ", "NOTE0"}},
        // The first eight letters alike: ReadStat's own fallback.
        {{"abcdefgh1", "ABCDEFGH2", "x"}, {1, 1, 1}, {"ABCDEFGH", "V2_A", "X"}},
        {{"Keyfield12", "k"}, {300, 1}, {"KEYFIELD", "KEYFI1", "K"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.written, SavDictionaryNames(c.names, c.bytes)) << c.names[0];
}

// Key fields named like a continuation column or a segment of the note:
// the key keeps its name where it can (it merges with the data file's
// field), and the continuation columns take another letter.
TEST(VariableNamesTest, KeyAndContinuationNamesNeverCollide) {
    const std::size_t full = kSavMaxCellBytes; // 37 segments
    struct Case {
        std::string key;
        std::size_t keyBytes;  // 0: a numeric key
        std::size_t noteBytes; // of the note column and of each continuation column
        std::size_t continuations;
        std::vector<std::string> stata; // the key's name, then the continuation columns'
        std::vector<std::string> spss;
    } cases[] = {
        {"record", 0, full, 2, {"record", "n0001", "n0002"}, {"record", "n0001", "n0002"}},
        {"n0001", 5, full, 2, {"n0001", "c0001", "c0002"}, {"n0001", "c0001", "c0002"}},
        {"N0002", 5, full, 2, {"N0002", "c0001", "c0002"}, {"N0002", "c0001", "c0002"}},
        {"n0003", 5, full, 2, {"n0003", "n0001", "n0002"}, {"n0003", "n0001", "n0002"}},
        // Segment 36 of n0001 is "N00010".
        {"n00010", 5, full, 2, {"n00010", "n0001", "n0002"}, {"n00010", "c0001", "c0002"}},
        {"n00010", 5, 300, 2, {"n00010", "n0001", "n0002"}, {"n00010", "n0001", "n0002"}},
        // The note's segments "NOTE1"... "NOTEZ", "NOTE0": the note keeps its name.
        {"NOTE0", 5, full, 0, {"NOTE0"}, {"NOTE0_2"}},
        {"NOTE1", 5, full, 1, {"NOTE1", "n0001"}, {"NOTE1_2", "n0001"}},
        {"notea", 0, full, 1, {"notea", "n0001"}, {"notea_2", "n0001"}},
        {"NOTEA", 5, 300, 1, {"NOTEA", "n0001"}, {"NOTEA", "n0001"}},
        // A long key of its own: "NOTE_" and a segment "2" would be its own name.
        {"NOTE", 600, 5, 0, {"NOTE_2"}, {"NOTE_3"}},
        // A short key stem whose segments are continuation names.
        {"n000", 2600, full, 1, {"n000", "n0001"}, {"n000", "c0001"}},
    };
    for (const Case &c : cases) {
        TablePlan plan;
        plan.header = {"recfile", "time", c.key, "field", "note"};
        plan.recordMode = false;
        plan.numericKey = c.keyBytes == 0;
        plan.continuations = c.continuations;
        plan.maxBytes = {9, 14, c.keyBytes == 0 ? 3 : c.keyBytes, 5};
        plan.maxBytes.resize(kColumns + c.continuations, c.noteBytes);
        for (const auto &[rules, want] :
             {std::pair{StataNameRules(), c.stata}, std::pair{SpssNameRules(), c.spss}}) {
            std::vector<std::string> names = VariableNames(plan, rules);
            std::vector<std::string> chosen = {names[2]};
            chosen.insert(chosen.end(), names.begin() + kColumns, names.end());
            EXPECT_EQ(want, chosen) << c.key;
        }
    }
}

// The record or key values at the edges: a number is "0" or up to 15
// digits without a leading zero, "-" before them or not; anything else
// keeps the column text, for the reason the notice gives.
TEST(WhyNotNumberTest, UpToFifteenDigitsWithoutLeadingZero) {
    struct Case {
        std::string value;
        const char *why; // nullptr: a number
    } cases[] = {
        {"0", nullptr},
        {"1", nullptr},
        {"17", nullptr},
        {"999999999", nullptr},       // 9 digits
        {"1000000000", nullptr},      // 10 digits
        {"2147483648", nullptr},      // 2^31
        {"4294967296", nullptr},      // 2^32
        {"12345678901", nullptr},     // an 11-digit person number
        {"999999999999999", nullptr}, // 15 digits
        {"-1", nullptr},
        {"-999999999999999", nullptr},
        {"1000000000000000", "has more than 15 digits"}, // 16 digits
        {"9007199254740992", "has more than 15 digits"}, // 2^53
        {"1234567890123456789", "has more than 15 digits"},
        {"-1000000000000000", "has more than 15 digits"},
        {"007", "has a leading zero"},
        {"00", "has a leading zero"},
        {"0000000000000000001", "has a leading zero"},
        {"-07", "has a leading zero"},
        {"-0", "is zero with a sign"},
        {"+1", "has a plus sign"},
        {"+0", "has a plus sign"},
        {"", "is empty"},
        {"-", "is not a whole number"},
        {"+", "is not a whole number"},
        {"1.0", "is not a whole number"},
        {"1.10", "is not a whole number"},
        {" 1", "is not a whole number"},
        {"1 ", "is not a whole number"},
        {"1e3", "is not a whole number"},
        {"--1", "is not a whole number"},
        {"NA", "is not a whole number"},
        {"A1", "is not a whole number"},
        {"\xD9\xA1", "is not a whole number"}, // ARABIC-INDIC DIGIT ONE
    };
    for (const Case &c : cases) {
        const char *why = WhyNotNumber(c.value);
        EXPECT_EQ(std::string(c.why ? c.why : "(a number)"), std::string(why ? why : "(a number)"))
            << c.value;
    }
}

TEST(XlsxEscapeTest, UnderscoreStartingAnEscapeIsEscaped) {
    struct Case {
        std::string text;
        std::string written;
        std::size_t size; // characters, as xlsx counts them
    } cases[] = {
        {"code _x0041_", "code _x005F_x0041_", 18},
        {"_x000D_", "_x005F_x000D_", 13},
        {"_x00af_x00AF_", "_x005F_x00af_x005F_x00AF_", 25}, // the closing "_" starts another
        {"_x005F_", "_x005F_x005F_", 13},
        {"_x0041", "_x0041", 6},
        {"_x00G1_", "_x00G1_", 7},
        {"_X0041_", "_X0041_", 7},
        {"__x0041__", "__x005F_x0041__", 15},
        {"plain_text", "plain_text", 10},
        {"\xC3\xA4\xF0\x9F\x98\x80", "\xC3\xA4\xF0\x9F\x98\x80", 3}, // a character beyond U+FFFF counts twice
        {"", "", 0},
    };
    for (const Case &c : cases) {
        std::string out;
        AppendXlsxEscaped(out, c.text);
        EXPECT_EQ(c.written, out) << c.text;
        EXPECT_EQ(c.size, CellSize(c.text, CellLimit::XlsxCharacters)) << c.text;
    }
}

// Pieces of a note, checked against the rules themselves: each fits, none
// but the last ends in a blank, none splits a character or an escape, and
// together they are the note.
TEST(SplitNoteTest, PiecesFitAndJoinToTheNote) {
    const std::string ae = "\xC3\xA4";
    std::string aes;
    for (int i = 0; i < 20000; ++i)
        aes += ae;
    std::string escapes;
    while (escapes.size() < 40000)
        escapes += "_x0041_";
    struct Case {
        std::string name;
        std::string note;
        CellLimit limit;
        std::vector<std::size_t> pieceBytes; // hand-counted
    } cases[] = {
        {"short", "a short note", CellLimit::SavBytes, {12}},
        {"empty", "", CellLimit::XlsxCharacters, {0}},
        {"sav exactly full", std::string(9324, 'x'), CellLimit::SavBytes, {9324}},
        {"sav one over", std::string(9325, 'x'), CellLimit::SavBytes, {9324, 1}},
        // 20,000 "ä" are 40,000 bytes: 4,662 of them a piece in sav.
        {"sav 20,000 ae", aes, CellLimit::SavBytes, {9324, 9324, 9324, 9324, 2704}},
        {"xlsx 20,000 ae", aes, CellLimit::XlsxCharacters, {40000}},
        {"xlsx 100,000", std::string(100000, 'y'), CellLimit::XlsxCharacters, {32767, 32767, 32767, 1699}},
        {"dta 100,000", std::string(100000, 'y'), CellLimit::None, {100000}},
        // 2,520 escapes of 13 characters fill 32,760; the next would not fit.
        {"xlsx escapes", escapes.substr(0, 7 * 5000), CellLimit::XlsxCharacters, {7 * 2520, 7 * 2480}},
        // The blanks before the cut go on to the next piece.
        {"blanks at the cut",
         std::string(9320, 'x') + "      " + std::string(10, 'z'),
         CellLimit::SavBytes,
         {9320, 16}},
        {"blank just after the cut", std::string(9324, 'x') + " y", CellLimit::SavBytes, {9324, 2}},
        // A character of two bytes does not fit in the one byte left.
        {"character at the cut", std::string(9323, 'x') + ae + "y", CellLimit::SavBytes, {9323, 3}},
    };
    for (const Case &c : cases) {
        std::vector<std::string_view> pieces;
        SplitNote(c.note, c.limit, pieces);
        std::vector<std::size_t> bytes;
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            bytes.push_back(pieces[i].size());
            joined += pieces[i];
            if (i + 1 < pieces.size()) {
                EXPECT_NE(' ', pieces[i].back()) << c.name << " piece " << i;
            }
            EXPECT_TRUE(IsValidUtf8(pieces[i])) << c.name << " piece " << i;
        }
        EXPECT_EQ(c.pieceBytes, bytes) << c.name;
        EXPECT_EQ(c.note, joined) << c.name;
    }
}

// A note of several megabytes is decoded a slice at a time; its pieces are
// those of the whole note cut at once, and they join to the note.
TEST(RowDecoderTest, LongNoteInSlicesCutAsAWhole) {
    std::string escapes;
    while (escapes.size() < 2500000)
        escapes += "_x0041_ a\xE4 ";
    struct Case {
        std::string name;
        std::string note;
    } cases[] = {
        {"escapes and blanks", escapes},
        {"digits only after the first megabyte",
         std::string(1 << 20, 'a') + std::string(300000, '7') + ". end"},
        {"no byte below 0x40", std::string(2100000, 'q')},
    };
    const CodePage page = CodePage::Windows1252();
    for (const Case &c : cases) {
        std::string utf8 = page.Decode(c.note);
        for (CellLimit limit : {CellLimit::XlsxCharacters, CellLimit::SavBytes, CellLimit::None}) {
            std::vector<std::string_view> whole;
            SplitNote(utf8, limit, whole);
            RowDecoder decoder(page, CellDecoder::Holds::XmlCharactersOnly, limit);
            std::vector<std::string> pieces;
            std::size_t count =
                decoder.Decode({"r", "t", "1", "F", c.note}, [&](std::size_t column, std::string_view text) {
                    if (column >= kColumns - 1) {
                        EXPECT_EQ(kColumns - 1 + pieces.size(), column);
                        pieces.emplace_back(text);
                    }
                });
            EXPECT_EQ(pieces.size(), count) << c.name;
            EXPECT_EQ(std::vector<std::string>(whole.begin(), whole.end()), pieces) << c.name;
        }
    }
}

// Rows as a test writes them: header and cells by hand.
class TestRows : public Rows {
  public:
    TestRows(std::vector<std::string> header, std::vector<std::vector<std::string>> rows,
             bool recordMode = true)
        : header_(std::move(header)), rows_(std::move(rows)), recordMode_(recordMode) {}
    RowCells Header() const override { return Cells(header_); }
    bool RecordMode() const override { return recordMode_; }
    std::size_t Count() const override { return rows_.size(); }
    void ForEach(const std::function<void(const RowCells &)> &visit, bool last) const override {
        ++passes;
        lastPasses += last;
        for (const std::vector<std::string> &row : rows_)
            visit(Cells(row));
    }
    mutable int passes = 0;
    mutable int lastPasses = 0;

  private:
    static RowCells Cells(const std::vector<std::string> &cells) {
        RowCells out;
        for (std::size_t i = 0; i < kColumns; ++i)
            out[i] = cells[i];
        return out;
    }
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
    bool recordMode_;
};

class Memory : public OutputWriter {
  public:
    void Open(const std::string &name) override { opened = name; }
    void Write(std::string_view bytes) override { bytes_ += bytes; }
    void Close() override { closed = true; }
    std::string opened, bytes_;
    bool closed = false;
};

// The columns as the conversion found them, TABs inside included.
TEST(WriteRowsTest, CsvTakesTheColumnsAsGiven) {
    TestRows rows({"recfile", "time", "record", "field", "note"},
                  {{"clinic\t.rec", "12.05.04\t09:41", "1\t7", "AG\tE", "said \"hi\"\tthen"},
                   {"st\xFC.rec", "", "007", "F", std::string("nul\0", 4)}});
    Memory memory;
    FormatReport report = WriteRows(OutputFormat::Csv, CodePage::Windows1252(), rows, memory, "out.csv");
    EXPECT_EQ("out.csv", memory.opened);
    EXPECT_TRUE(memory.closed);
    EXPECT_EQ("\xEF\xBB\xBF"
              "\"recfile\",\"time\",\"record\",\"field\",\"note\"\r\n"
              "\"clinic\t.rec\",\"12.05.04\t09:41\",\"1\t7\",\"AG\tE\",\"said \"\"hi\"\"\tthen\"\r\n"
              "\"st\xC3\xBC.rec\",\"\",\"007\",\"F\",\"nul\xEF\xBF\xBD\"\r\n",
              memory.bytes_);
    EXPECT_EQ(1u, report.replaced);
    EXPECT_EQ(0u, report.continuedNotes);
    EXPECT_EQ(1, rows.lastPasses);
}

// A note of megabytes, decoded a slice at a time, written whole.
TEST(WriteRowsTest, CsvLongNoteWhole) {
    std::string note, quoted;
    for (int i = 0; i < 200000; ++i) {
        note += "said \"\xE4\" ";
        quoted += "said \"\"\xC3\xA4\"\" ";
    }
    TestRows rows({"recfile", "time", "record", "field", "note"}, {{"a.rec", "t", "1", "F", note}});
    Memory memory;
    WriteRows(OutputFormat::Csv, CodePage::Windows1252(), rows, memory, "out.csv");
    EXPECT_EQ(
        "\xEF\xBB\xBF\"recfile\",\"time\",\"record\",\"field\",\"note\"\r\n\"a.rec\",\"t\",\"1\",\"F\",\"" +
            quoted + "\"\r\n",
        memory.bytes_);
}

TEST(WriteRowsTest, TsvIsNotATableFormat) {
    TestRows rows({"recfile", "time", "record", "field", "note"}, {});
    Memory memory;
    EXPECT_THROW(WriteRows(OutputFormat::Tsv, CodePage::Windows1252(), rows, memory, "out.txt"),
                 FormatFailure);
    EXPECT_EQ("", memory.opened);
}

// Characters a format cannot hold, in the header and in the rows, counted
// once each.
TEST(WriteRowsTest, ReplacedCharactersCounted) {
    struct Case {
        OutputFormat format;
        std::size_t replaced; // NUL everywhere; in xlsx also U+0001
    } cases[] = {
        {OutputFormat::Csv, 2}, {OutputFormat::Xlsx, 3}, {OutputFormat::Dta, 2}, {OutputFormat::Sav, 2}};
    for (const Case &c : cases) {
        if (!FormatAvailable(c.format))
            continue;
        TestRows rows({"recfile", "time", std::string("K\0EY", 4), "field", "note"},
                      {{"a.rec", "t", "1", "F", std::string("x\0y\x01z", 5)}}, false);
        Memory memory;
        EXPECT_EQ(c.replaced, WriteRows(c.format, CodePage::Windows1252(), rows, memory, "out").replaced)
            << FormatName(c.format);
    }
}

// The last pass, on which the rows may be freed, is the last one made.
TEST(WriteRowsTest, TheLastPassComesLast) {
    for (OutputFormat format : {OutputFormat::Xlsx, OutputFormat::Dta, OutputFormat::Sav}) {
        if (!FormatAvailable(format))
            continue;
        for (const std::string &note : {std::string("short"), std::string(40000, 'n')}) {
            class Checked : public TestRows {
              public:
                using TestRows::TestRows;
                void ForEach(const std::function<void(const RowCells &)> &visit, bool last) const override {
                    EXPECT_EQ(0, lastPasses) << "a pass after the last";
                    TestRows::ForEach(visit, last);
                }
            } rows({"recfile", "time", "record", "field", "note"}, {{"a.rec", "t", "1", "F", note}});
            Memory memory;
            FormatReport report = WriteRows(format, CodePage::Windows1252(), rows, memory, "out");
            EXPECT_EQ(1, rows.lastPasses) << FormatName(format);
            EXPECT_TRUE(memory.closed);
            EXPECT_EQ(note.size() > 9324 && format != OutputFormat::Dta ? 1u : 0u, report.continuedNotes)
                << FormatName(format);
        }
    }
}

TEST(OutputFormatTest, NamesAndExtensions) {
    struct Case {
        const char *name;
        OutputFormat format;
        const char *extension;
    } cases[] = {
        {"tsv", OutputFormat::Tsv, ".txt"},    {"csv", OutputFormat::Csv, ".csv"},
        {"xlsx", OutputFormat::Xlsx, ".xlsx"}, {"dta", OutputFormat::Dta, ".dta"},
        {"sav", OutputFormat::Sav, ".sav"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(c.format, ParseOutputFormat(c.name)) << c.name;
        EXPECT_STREQ(c.name, FormatName(c.format));
        EXPECT_STREQ(c.extension, FormatExtension(c.format));
    }
    EXPECT_FALSE(ParseOutputFormat("TSV"));
    EXPECT_FALSE(ParseOutputFormat("txt"));
    EXPECT_TRUE(FormatAvailable(OutputFormat::Tsv));
    EXPECT_TRUE(FormatAvailable(OutputFormat::Csv));
}

} // namespace
} // namespace formats
} // namespace quentra
