// SPDX-License-Identifier: MIT
// Code pages, the display text, and the splitting and naming that every
// table format shares.

#include "conversion/formats/output_formats.h"
#include "conversion/formats/table.h"
#include "conversion/formats/text.h"

#include <gtest/gtest.h>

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

TEST(SplitRowTest, FifthCellTakesTheRest) {
    struct Case {
        std::string row;
        std::vector<std::string> cells;
    } cases[] = {
        {"a\tb\tc\td\te", {"a", "b", "c", "d", "e"}},
        {"a\tb\tc\td\te\tf\t", {"a", "b", "c", "d", "e\tf\t"}},
        {"\t\t\t\t", {"", "", "", "", ""}},
        {"a\tb", {"a", "b", "", "", ""}},
        {"", {"", "", "", "", ""}},
    };
    for (const Case &c : cases) {
        RowCells cells = SplitRow(c.row);
        EXPECT_EQ(c.cells, std::vector<std::string>(cells.begin(), cells.end())) << c.row;
    }
}

TEST(RowSplitterTest, RowsAcrossPieces) {
    const std::string bytes = "h1\th2\r\nrow one\r\n\r\nrow three\r\n";
    const std::vector<std::string> expected = {"h1\th2", "row one", "", "row three"};
    // Every place to cut the bytes in two, line ends included.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        RowSplitter splitter;
        std::vector<std::string> rows;
        auto onRow = [&rows](std::string_view row) { rows.emplace_back(row); };
        splitter.Feed(std::string_view(bytes).substr(0, cut), onRow);
        splitter.Feed(std::string_view(bytes).substr(cut), onRow);
        splitter.Finish(onRow);
        EXPECT_EQ(expected, rows) << cut;
    }
    RowSplitter unended;
    std::vector<std::string> rows;
    unended.Feed("a\r\nb", [&rows](std::string_view row) { rows.emplace_back(row); });
    unended.Finish([&rows](std::string_view row) { rows.emplace_back(row); });
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), rows);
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

TEST(VariableNamesTest, ValidUniqueNamesFromTheHeader) {
    struct Case {
        std::string label; // the third header cell: "record" or the key field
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
         "Gr__e", "Gr__e"},           // one "_" for each character
        {"TIME", "TIME_2", "TIME_2"}, // taken, in another letter case
        {"with", "with_", "with_"},
        {"BY", "BY", "BY_"},
        {"str12", "str12_", "str12"},
        {"strL", "strL_", "strL"},
        {"long", "long_", "long"},
        {std::string(40, 'k'), std::string(32, 'k'), std::string(32, 'k')},
    };
    for (const Case &c : cases) {
        std::array<std::string, kColumns> header = {"recfile", "time", c.label, "field", "note"};
        std::array<std::string, kColumns> stata = VariableNames(header, StataNameRules());
        std::array<std::string, kColumns> spss = VariableNames(header, SpssNameRules());
        EXPECT_EQ(c.stata, stata[2]) << c.label;
        EXPECT_EQ(c.spss, spss[2]) << c.label;
        EXPECT_EQ("field", stata[3]);
        EXPECT_EQ("note", spss[4]);
    }
    // The first column to claim a name keeps it.
    std::array<std::string, kColumns> names =
        VariableNames({"recfile", "time", "field", "field", "note"}, StataNameRules());
    EXPECT_EQ("field", names[2]);
    EXPECT_EQ("field_2", names[3]);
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

// The text formats through the writer, in pieces as a run hands them over.
TEST(FormatWriterTest, CsvFromPieces) {
    class Memory : public OutputWriter {
      public:
        void Open(const std::string &name) override { opened = name; }
        void Write(std::string_view bytes) override { bytes_ += bytes; }
        void Close() override { closed = true; }
        std::string opened, bytes_;
        bool closed = false;
    } memory;
    FormatWriter writer(OutputFormat::Csv, CodePage::Windows1252(), memory);
    writer.Open("out.csv");
    writer.Write("recfile\ttime\trecord\tfield\tnote\r\nst\xFC.rec\t1\t007\tF\tsaid \"hi\"\tthen");
    writer.Write("\r");
    writer.Write("\n");
    writer.Close();
    EXPECT_EQ("out.csv", memory.opened);
    EXPECT_TRUE(memory.closed);
    EXPECT_EQ("\"recfile\",\"time\",\"record\",\"field\",\"note\"\r\n"
              "\"st\xC3\xBC.rec\",\"1\",\"007\",\"F\",\"said \"\"hi\"\"\tthen\"\r\n",
              memory.bytes_);
    EXPECT_EQ(0u, writer.Replaced());
}

} // namespace
} // namespace formats
} // namespace quentra
