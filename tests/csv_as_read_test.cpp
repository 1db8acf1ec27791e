// SPDX-License-Identifier: MIT
// csv to a file of its own is written as the notes are read, not spooled:
// its bytes and notices (replaced characters, undefined bytes and their
// examples, bytes above 127, the code page) are those of the spooled path
// (csv to an output of the caller's), for one notes file and a table of
// several, in chunks of any size; a table whose later file stops after the
// first file's rows were written leaves the old output as it was.
#include "conversion/conversion.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

using namespace quentra;
using namespace quentra::test;

namespace {

class Memory : public OutputWriter {
  public:
    void Open(const std::string &) override {}
    void Write(std::string_view bytes) override { text.append(bytes); }
    void Close() override {}
    std::string text;
};

// Windows-1252: E9 is "é", 81 undefined (U+0081, counted), NUL replaced.
const std::string kNotes = Bytes("Data entry notes for caf\xE9.rec\r\n----\r\n"
                                 "12.05.04 09:41 Record 17  Field: WEIGHT : a\x81"
                                 "b\r\n"
                                 "12.05.04 09:50 Record 5  Field: AGE : x\0y \xE9t\xE9\r\n");
const std::string kHeader = "\"recfile\",\"time\",\"record\",\"field\",\"note\"\r\n";
const std::string kRows =
    "\"caf\xC3\xA9.rec\",\"12.05.04 09:41\",\"17\",\"WEIGHT\",\"a\xC2\x81"
    "b\"\r\n"
    "\"caf\xC3\xA9.rec\",\"12.05.04 09:50\",\"5\",\"AGE\",\"x\xEF\xBF\xBDy \xC3\xA9t\xC3\xA9\"\r\n";

struct Expected {
    std::string output;
    std::size_t bytesAbove127;
    std::size_t replaced; // as many as undefined: one each a notes file
};

void CheckReport(const formats::FormatReport &report, const Expected &expected, bool named,
                 const std::string &what) {
    EXPECT_EQ(report.replaced, expected.replaced) << what;
    EXPECT_EQ(report.replacedExample, "x\xEF\xBF\xBDy \xC3\xA9t\xC3\xA9") << what;
    EXPECT_EQ(report.undefined, expected.replaced) << what;
    EXPECT_EQ(report.firstUndefined, 0x81) << what;
    EXPECT_EQ(report.undefinedExample, "a\xC2\x81"
                                       "b")
        << what;
    EXPECT_EQ(report.bytesAbove127, expected.bytesAbove127) << what;
    EXPECT_EQ(report.above127Example, "caf\xC3\xA9.rec") << what;
    EXPECT_EQ(report.columns, (std::vector<std::string>{"recfile", "time", "record", "field", "note"}))
        << what;
    EXPECT_FALSE(report.codePage.empty()) << what;
    // Told as the default only where no code page was named.
    EXPECT_EQ(report.defaultCodePage, named ? std::string() : report.codePage) << what;
}

TEST(CsvAsRead, BytesAndNoticesAreTheSpooledPaths) {
    TempDir dir;
    WriteFile(dir.File("a.not"), kNotes);
    const formats::CodePage windows1252 = formats::CodePage::Windows1252();
    const std::string bom = "\xEF\xBB\xBF";
    const Expected one{bom + kHeader + kRows, 5, 1};
    const Expected two{bom + kHeader + kRows + kRows, 10, 2};
    for (const formats::CodePage *codePage :
         {&windows1252, static_cast<const formats::CodePage *>(nullptr)}) {
        const OutputOptions options{formats::OutputFormat::Csv, codePage};
        for (std::size_t chunkSize : {std::size_t{1}, std::size_t{7}, NotesConversion::kChunkSize}) {
            const std::string what =
                std::string(codePage ? "named" : "default") + ", chunks of " + std::to_string(chunkSize);
            if (!codePage && formats::CodePage::SystemDefault().Name() != windows1252.Name())
                continue; // the expected bytes are Windows-1252's
            {
                // Spooled: to an output of the caller's.
                NotesConversion conversion(chunkSize);
                Memory memory;
                ASSERT_FALSE(conversion.Convert(dir.File("a.not"), options, memory, "out"));
                CheckReport(conversion.Finish(), one, codePage, "spooled, " + what);
                EXPECT_EQ(memory.text, one.output) << what;
            }
            {
                NotesConversion conversion(chunkSize);
                ASSERT_FALSE(conversion.ConvertFile(dir.File("a.not"), options, dir.File("out.csv")));
                CheckReport(conversion.Finish(), one, codePage, "as read, " + what);
                EXPECT_EQ(ReadFile(dir.File("out.csv")), one.output) << what;
            }
            for (bool toFile : {false, true}) {
                NotesConversion conversion(chunkSize);
                Memory memory;
                std::vector<TableFile> files =
                    conversion.ConvertTable({{dir.File("a.not"), nullptr}, {dir.File("a.not"), nullptr}},
                                            options, toFile ? nullptr : &memory, dir.File("table.csv"));
                ASSERT_TRUE(files[0].read && files[1].read) << what;
                CheckReport(conversion.Finish(), two, codePage, "table, " + what);
                EXPECT_EQ(toFile ? ReadFile(dir.File("table.csv")) : memory.text, two.output) << what;
            }
        }
    }
}

TEST(CsvAsRead, ALaterFileThatStopsLeavesTheOldOutput) {
    // A source is not read ahead: its stop is met once the first file's
    // rows went to the unfinished output.
    TempDir dir;
    WriteFile(dir.File("a.not"), kNotes);
    const std::vector<std::pair<std::string, Stop>> later = {
        {"no notes file\r\n", Stop::NotNotesFile},
        {"Data entry notes for e.rec\r\n----\r\n", Stop::NoEntries},
    };
    for (const auto &[bytes, stop] : later) {
        WriteFile(dir.File("out.csv"), "earlier output");
        MemorySource source(bytes);
        NotesConversion conversion(7);
        std::vector<TableFile> files =
            conversion.ConvertTable({{dir.File("a.not"), nullptr}, {"-", &source}},
                                    {formats::OutputFormat::Csv, nullptr}, nullptr, dir.File("out.csv"));
        ASSERT_EQ(files.size(), 2u);
        EXPECT_TRUE(files[0].read);
        EXPECT_EQ(files[1].stop, stop);
        EXPECT_THROW(conversion.Finish(), std::logic_error);
        EXPECT_EQ(ReadFile(dir.File("out.csv")), "earlier output");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
    }
}

} // namespace
