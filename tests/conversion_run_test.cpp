// SPDX-License-Identifier: MIT
#include "conversion/platform/failures.h"
#include "conversion/platform/priority.h"
#include "conversion/replacing_output.h"
#include "tests/test_support.h"
#include "window/conversion_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

using namespace quentra;
using namespace quentra::test;

namespace {

std::string WithLineFeeds(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text + "\n";
}

TEST_F(ConversionRunTest, ConvertsTheFixtures) {
    for (const char *name : {"example1", "example2", "example3", "example4", "summary", "bytes"}) {
        Conversion c = ConvertBytes(Fixture(std::string(name) + ".not"));
        EXPECT_EQ(c.end, RunEnd::Converted) << name;
        EXPECT_EQ(c.output, Fixture(std::string(name) + ".txt")) << name;
        EXPECT_EQ(WithLineFeeds(c.window.summary), Fixture(std::string(name) + ".summary")) << name;
        EXPECT_TRUE(c.window.messages.empty()) << name;
        EXPECT_EQ(c.window.focus, std::vector<Button>{Button::Button4}) << name;
        ExpectCleanEnd();
    }
}

// The end of a run is told as a status once the focus has moved: the
// summary's counts, or the message that ended it, in one line.
TEST_F(ConversionRunTest, RunEndIsToldAsAStatus) {
    const struct {
        const char *fixture;
        const char *told;
    } cases[] = {
        {"summary", "4 notes, 3 cases"}, {"example1", "2 notes, 2 cases"}, {"keys", "4 notes, 4 cases"}};
    for (const auto &c : cases) {
        Conversion run = ConvertBytes(Fixture(std::string(c.fixture) + ".not"));
        using Told = std::vector<std::pair<std::string, std::size_t>>;
        EXPECT_EQ(run.window.statuses, (Told{{c.told, 1}})) << c.fixture;
    }
    Conversion single = ConvertBytes("Data entry notes for x.rec\r\n--\r\nt Record 1  Field: F : n\r\n");
    ASSERT_EQ(single.end, RunEnd::Converted);
    ASSERT_EQ(single.window.statuses.size(), 1u);
    EXPECT_EQ(single.window.statuses[0].first, "1 note, 1 case");
    Conversion stopped = ConvertBytes("Data entry notes for x.rec");
    ASSERT_EQ(stopped.window.statuses.size(), 1u);
    EXPECT_EQ(stopped.window.statuses[0].first.rfind("There are no entries in the notes file ", 0), 0u)
        << stopped.window.statuses[0].first;
    EXPECT_EQ(stopped.window.statuses[0].first.find('\r'), std::string::npos);

    ConversionRun run;
    FakeWindow neither;
    run.Run(neither, "/no/such/notes", "/no/such/output");
    using Told = std::vector<std::pair<std::string, std::size_t>>;
    EXPECT_EQ(neither.statuses, (Told{{"Specify EpiData notes file and output file!", 1}}));
}

TEST_F(ConversionRunTest, ChunkSizeChangesNothing) {
    // With chunks of a few bytes every line is a chunk of its own or longer
    // than one, and the lines after the first entry are parsed in many
    // pieces on several threads; neither output nor summary may change.
    for (const char *name : {"example1", "example3", "example4", "summary", "bytes"}) {
        for (std::size_t chunkSize : {1, 7, 64}) {
            Conversion c = ConvertBytes(Fixture(std::string(name) + ".not"), chunkSize);
            ASSERT_EQ(c.end, RunEnd::Converted) << name;
            EXPECT_EQ(c.output, Fixture(std::string(name) + ".txt")) << name << ", " << chunkSize;
            EXPECT_EQ(WithLineFeeds(c.window.summary), Fixture(std::string(name) + ".summary"))
                << name << ", " << chunkSize;
            ExpectCleanEnd();
        }
    }
}

TEST_F(ConversionRunTest, CtrlZInAnyChunkEndsTheInputThere) {
    // A Ctrl-Z at a line start deep in the file, with lines after it:
    // however the file is cut into chunks and shared among threads, the
    // run ends as if the file ended there.
    std::string notes = "Data entry notes for c.rec\r\n--\r\n";
    for (int i = 0; i < 3000; ++i) {
        notes += "t" + std::to_string(i) + " Record " + std::to_string(i % 97) + "  Field: F : n\r\n";
        if (i % 3 == 0)
            notes += "more\r\n";
    }
    for (std::size_t cut : {notes.size() / 3, notes.size() * 2 / 3}) {
        cut = notes.find('\n', cut) + 1;
        const Conversion expected = ConvertBytes(notes.substr(0, cut));
        ASSERT_EQ(expected.end, RunEnd::Converted);
        const std::string withCtrlZ = notes.substr(0, cut) + "\x1A" + notes.substr(cut);
        for (std::size_t chunkSize : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{4096},
                                      ConversionRun::kChunkSize}) {
            const Conversion c = ConvertBytes(withCtrlZ, chunkSize);
            EXPECT_EQ(c.output, expected.output) << cut << ", " << chunkSize;
            EXPECT_EQ(c.window.summary, expected.window.summary) << cut << ", " << chunkSize;
            EXPECT_EQ(c.rowCount, expected.rowCount) << cut << ", " << chunkSize;
            ExpectCleanEnd();
        }
    }
}

TEST_F(ConversionRunTest, PriorityIsHighOnlyDuringTheRun) {
    platform::SetHighPriority();
    const bool mayRaise = CurrentPriority() == Priority::High;
    platform::SetNormalPriority();
    if (!mayRaise)
        GTEST_SKIP() << "this process may not raise its priority (an ordinary user on POSIX)";
    Conversion c = ConvertBytes(Fixture("example1.not"));
    ASSERT_EQ(c.window.priorityWhenAsked.size(), 1u);
    EXPECT_EQ(c.window.priorityWhenAsked[0], Priority::High) << "the summary is shown during the run";
    ExpectCleanEnd();
}

TEST_F(ConversionRunTest, LineFeedOnlyFileGivesTheSameOutput) {
    std::string crlf = Fixture("example1.not");
    std::string lf;
    for (char ch : crlf)
        if (ch != '\r')
            lf += ch;
    EXPECT_EQ(ConvertBytes(lf).output, ConvertBytes(crlf).output);
}

TEST_F(ConversionRunTest, TwoRunsGiveIdenticalOutput) {
    TempDir dir;
    WriteFile(dir.File("n.not"), Fixture("example3.not"));
    FakeWindow window;
    window.label5 = dir.File("n.not");
    window.label6 = dir.File("n.txt");
    ConversionRun run;
    ASSERT_EQ(run.Run(window, window.label5, window.label6), RunEnd::Converted);
    std::string first = ReadFile(window.label6);
    ASSERT_EQ(run.Run(window, window.label5, window.label6), RunEnd::Converted);
    EXPECT_EQ(ReadFile(window.label6), first);
    ExpectCleanEnd();
}

TEST_F(ConversionRunTest, MissingChoices) {
    ConversionRun run;
    FakeWindow neither;
    EXPECT_EQ(run.Run(neither, "/no/such/notes", "/no/such/output"), RunEnd::NotReady);
    EXPECT_EQ(neither.messages, std::vector<std::string>{"Specify EpiData notes file and output file!"});
    EXPECT_EQ(neither.focus, std::vector<Button>{Button::Button1});
    EXPECT_EQ(neither.priorityWhenAsked, std::vector<Priority>{Priority::Normal})
        << "the priority is never raised";

    FakeWindow noOutput;
    noOutput.label5 = "/no/such/notes";
    EXPECT_EQ(run.Run(noOutput, "/no/such/notes", "/no/such/output"), RunEnd::NotReady);
    EXPECT_EQ(noOutput.messages, std::vector<std::string>{"Specify output file!"});
    EXPECT_EQ(noOutput.focus, std::vector<Button>{Button::Button2});
    EXPECT_EQ(noOutput.summary, "(untouched)");
    ExpectCleanEnd();
}

struct StopCase {
    const char *name;
    std::string notes;
    RunEnd end;
};

TEST_F(ConversionRunTest, StopsShowTheirMessageAndTouchNothing) {
    const std::string header = "Data entry notes for x.rec\r\n--\r\n";
    const std::string entry = "t Record 1  Field: F : n\r\n";
    const StopCase cases[] = {
        {"empty file", "", RunEnd::NotNotesFile},
        {"first line in another letter case", "data entry notes for x.rec\r\n--\r\n" + entry,
         RunEnd::NotNotesFile},
        {"byte-order mark", "\xEF\xBB\xBF" + header + entry, RunEnd::NotNotesFile},
        {"leading space", " " + header + entry, RunEnd::NotNotesFile},
        {"too short", "Data entry notes for", RunEnd::NotNotesFile},
        {"Ctrl-Z before the first line", "\x1A" + header + entry, RunEnd::NotNotesFile},
        {"first entry without its field marker", header + "t Record 1 Field: F : n\r\n" + entry,
         RunEnd::NotNotesFile},
        {"first line only", "Data entry notes for x.rec", RunEnd::NoEntries},
        {"header lines and empty lines", header + "\r\n\r\n\n", RunEnd::NoEntries},
        {"an entry as second line is never read", "Data entry notes for x.rec\r\n" + entry,
         RunEnd::NoEntries},
        {"Ctrl-Z at the third line", header + "\x1A" + entry, RunEnd::NoEntries},
        {"no line with the key marker", header + "t Record 1(ID = 5)  Field: F : n\r\n", RunEnd::NoEntries},
    };
    for (const StopCase &c : cases) {
        TempDir dir;
        std::string notes = dir.File("n.not");
        std::string output = dir.File("n.txt");
        WriteFile(notes, c.notes);
        WriteFile(output, "earlier output");
        FakeWindow window;
        window.label5 = notes;
        window.label6 = output;
        ConversionRun run;
        EXPECT_EQ(run.Run(window, notes, output), c.end) << c.name;
        std::string expected =
            c.end == RunEnd::NotNotesFile
                ? "File \"" + notes +
                      "\"\ris not an original EpiData .not-file for data entry "
                      "notes!\r\rConversion stopped."
                : "There are no entries in the notes file \r" + notes + "!\r\rConversion stopped.";
        EXPECT_EQ(window.messages, std::vector<std::string>{expected}) << c.name;
        EXPECT_EQ(window.summary, "(untouched)") << c.name;
        EXPECT_TRUE(window.focus.empty()) << c.name;
        EXPECT_EQ(ReadFile(output), "earlier output") << c.name;
        // Nothing unfinished is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2) << c.name;
        ExpectCleanEnd();
    }
}

TEST_F(ConversionRunTest, InputFailureAfterRowsWereWrittenLeavesTheOldOutput) {
    // The rows go to the output's unfinished file while the notes file is
    // read: an input that fails when many of them are written takes that
    // file away, in every format, and the old output stays.
    class Failing : public ByteSource {
      public:
        Failing(std::string bytes, std::size_t failAt) : bytes_(std::move(bytes)), failAt_(failAt) {}
        std::size_t Read(char *buffer, std::size_t size) override {
            if (at_ >= failAt_)
                throw IoFailure(EIO, "E/A-Fehler 5");
            const std::size_t n = std::min({size, failAt_ - at_, bytes_.size() - at_});
            bytes_.copy(buffer, n, at_);
            at_ += n;
            return n;
        }

      private:
        std::string bytes_;
        std::size_t failAt_, at_ = 0;
    };
    std::string notes = "Data entry notes for f.rec\r\n--\r\n";
    while (notes.size() < 300000)
        notes += "t Record " + std::to_string(notes.size() % 1000) + "  Field: F : note\r\nmore\r\n";
    for (formats::OutputFormat format : {formats::OutputFormat::Tsv, formats::OutputFormat::Csv})
        for (unsigned threads : {1u, 3u})
            for (std::size_t chunkSize : {std::size_t{64}, std::size_t{4096}}) {
                TempDir dir;
                const std::string output = dir.File("out.txt");
                WriteFile(output, "earlier output");
                NotesConversion conversion(chunkSize, threads);
                Failing input(notes, 250000);
                try {
                    if (!conversion.ConvertFile("n.not", {format, nullptr}, output, &input))
                        conversion.Finish();
                    ADD_FAILURE() << "no failure";
                } catch (const FileFailure &failure) {
                    EXPECT_EQ(failure.FileName(), "n.not");
                    EXPECT_EQ(failure.ErrorNumber(), EIO);
                }
                EXPECT_EQ(ReadFile(output), "earlier output") << chunkSize << ", " << threads;
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
                    << chunkSize << ", " << threads;
                ExpectCleanEnd();
            }
}

TEST_F(ConversionRunTest, ConversionLeftUnfinishedLeavesTheOldOutput) {
    // Converted, but never finished: the output is replaced only by
    // Finish(), so a caller that gives up after the summary changes nothing.
    TempDir dir;
    WriteFile(dir.File("n.not"), Fixture("example1.not"));
    for (formats::OutputFormat format : {formats::OutputFormat::Tsv, formats::OutputFormat::Csv}) {
        WriteFile(dir.File("out.txt"), "earlier output");
        {
            NotesConversion conversion(16);
            ASSERT_EQ(conversion.ConvertFile(dir.File("n.not"), {format, nullptr}, dir.File("out.txt")),
                      std::nullopt);
            EXPECT_EQ(WithLineFeeds(conversion.Summary()), Fixture("example1.summary"));
        }
        EXPECT_EQ(ReadFile(dir.File("out.txt")), "earlier output");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
        ExpectCleanEnd();
    }
}

TEST_F(ConversionRunTest, BareNotesMarkGivesAnEmptyDataFileName) {
    Conversion c = ConvertBytes("Data entry notes for \n\nt Record 1  Field: F : n\n");
    EXPECT_EQ(c.end, RunEnd::Converted);
    EXPECT_EQ(c.output, "recfile\ttime\trecord\tfield\tnote\r\n\tt\t1\tF\tn; \r\n");
    EXPECT_EQ(c.window.summary.substr(0, 22), "\r EpiData .rec-file: \r");
}

TEST(FailureReportText, AppendsAFullStopAfterHigherBytes) {
    EXPECT_EQ(FailureReportText("Datei nicht gefunden"), "Datei nicht gefunden.");
    EXPECT_EQ(FailureReportText("E/A-Fehler 28"), "E/A-Fehler 28.");
    EXPECT_EQ(FailureReportText("done."), "done.");
    EXPECT_EQ(FailureReportText("Stop!"), "Stop!");
    EXPECT_EQ(FailureReportText(""), "");
}

TEST_F(ConversionRunTest, InputFailuresLeaveSummaryAndOutputAlone) {
    TempDir dir;
    WriteFile(dir.File("out.txt"), "earlier output");
    struct {
        const char *name;
        std::string notes;
        int errorNumber;
        const char *text;
    } cases[] = {
#ifdef _WIN32
        {"missing notes file", dir.File("missing.not"), 2, "Datei nicht gefunden."},
        {"missing folder", dir.File("nofolder/n.not"), 3, "Ung\xC3\xBCltiger Dateiname."},
        {"a file where a folder should be", dir.File("out.txt/n.not"), 3, "Ung\xC3\xBCltiger Dateiname."},
        {"notes file is a folder", dir.Path(), 5, "Dateizugriff verweigert."},
#else
        {"missing notes file", dir.File("missing.not"), ENOENT, "Datei nicht gefunden."},
        {"missing folder", dir.File("nofolder/n.not"), ENOENT, "Ung\xC3\xBCltiger Dateiname."},
        {"a file where a folder should be", dir.File("out.txt/n.not"), ENOTDIR,
         "Ung\xC3\xBCltiger Dateiname."},
        {"notes file is a folder", dir.Path(), EISDIR, "E/A-Fehler 21."},
#endif
    };
    for (const auto &c : cases) {
        FakeWindow window;
        window.summary = "earlier summary";
        Failure f = RunExpectingFailure(window, c.notes, dir.File("out.txt"));
        EXPECT_TRUE(f.failed) << c.name;
        EXPECT_EQ(f.errorNumber, c.errorNumber) << c.name;
        EXPECT_EQ(f.text, c.text) << c.name;
        EXPECT_EQ(window.summary, "earlier summary") << c.name;
        EXPECT_TRUE(window.messages.empty() && window.focus.empty()) << c.name;
        EXPECT_EQ(ReadFile(dir.File("out.txt")), "earlier output") << c.name;
        ExpectCleanEnd();
    }
}

TEST_F(ConversionRunTest, OutputThatIsTheNotesFileIsRefused) {
    // The notes file chosen again as the output, under another spelling:
    // the run refuses before it reads, and the window shows the refusal in
    // its failure box; the notes file stays as it was.
    TempDir dir;
    WriteFile(dir.File("n.not"), Fixture("example1.not"));
    for (const std::string &output :
         {dir.File("n.not"), dir.File("./n.not"),
          dir.Path() + "/../" + std::filesystem::path(dir.Path()).filename().string() + "/n.not"}) {
        FakeWindow window;
        window.summary = "earlier summary";
        Failure f = RunExpectingFailure(window, dir.File("n.not"), output);
        EXPECT_TRUE(f.failed) << output;
        EXPECT_EQ(f.text, "The output file is a notes file of this conversion; nothing converted.") << output;
        EXPECT_EQ(window.summary, "earlier summary") << output;
        EXPECT_EQ(ReadFile(dir.File("n.not")), Fixture("example1.not")) << output;
        ExpectCleanEnd();
    }
}

TEST_F(ConversionRunTest, FailuresNameTheirFile) {
    TempDir dir;
    WriteFile(dir.File("n.not"), Fixture("example1.not"));
    struct {
        std::string notes, output, failing;
    } cases[] = {
        {dir.File("missing.not"), dir.File("out.txt"), dir.File("missing.not")},
        {dir.File("n.not"), dir.File("nofolder/out.txt"), dir.File("nofolder/out.txt")},
    };
    for (const auto &c : cases) {
        for (formats::OutputFormat format : {formats::OutputFormat::Tsv, formats::OutputFormat::Csv}) {
            NotesConversion conversion;
            try {
                OutputOptions options;
                options.format = format;
                if (!conversion.ConvertFile(c.notes, options, c.output))
                    conversion.Finish();
                ADD_FAILURE() << c.failing << " did not fail";
            } catch (const FileFailure &failure) {
                EXPECT_EQ(failure.FileName(), c.failing);
            }
        }
    }
}

TEST_F(ConversionRunTest, OutputFailuresComeAfterTheSummary) {
    TempDir dir;
    WriteFile(dir.File("n.not"), Fixture("example1.not"));
    std::filesystem::create_directory(dir.File("folder"));
    struct {
        const char *name;
        std::string output;
        const char *text;
    } cases[] = {
#ifdef _WIN32
        {"output is a folder", dir.File("folder"), "Dateizugriff verweigert."},
#else
        {"output is a folder", dir.File("folder"), "E/A-Fehler 21."},
        {"full device", "/dev/full", "E/A-Fehler 28."},
#endif
        {"output folder missing", dir.File("nofolder/out.txt"), "Ung\xC3\xBCltiger Dateiname."},
    };
    for (const auto &c : cases) {
        FakeWindow window;
        Failure f = RunExpectingFailure(window, dir.File("n.not"), c.output);
        EXPECT_TRUE(f.failed) << c.name;
        EXPECT_EQ(f.text, c.text) << c.name;
        EXPECT_EQ(WithLineFeeds(window.summary), Fixture("example1.summary")) << c.name;
        EXPECT_TRUE(window.focus.empty()) << c.name;
        ExpectCleanEnd();
    }
}

TEST_F(ConversionRunTest, RunAfterAFailureWorks) {
    TempDir dir;
    WriteFile(dir.File("n.not"), Fixture("example2.not"));
    ConversionRun run;
    FakeWindow window;
    window.label5 = dir.File("n.not");
    window.label6 = dir.Path(); // a folder: writing fails
    EXPECT_THROW(run.Run(window, window.label5, window.label6), IoFailure);
    window.label6 = dir.File("n.txt");
    EXPECT_EQ(run.Run(window, window.label5, window.label6), RunEnd::Converted);
    EXPECT_EQ(ReadFile(dir.File("n.txt")), Fixture("example2.txt"));
    ExpectCleanEnd();
}

// After a conversion to a table format the window tells, in one box,
// what the converter tells after the output's name.
TEST_F(ConversionRunTest, WindowTellsWhatTheConverterTells) {
    const std::string head = "Data entry notes for w.rec\r\n--\r\n";
    const std::string longNote(40000, 'x'); // longer than an xlsx cell
    struct {
        const char *name;
        std::string notes;
        formats::OutputFormat format;
        std::vector<std::string> messages;
    } cases[] = {
        {"plain notes", head + "t Record 1  Field: F : n\r\n", formats::OutputFormat::Csv, {}},
        {"a NUL in csv",
         head + Bytes("t Record 1  Field: F : a\0b\r\n"),
         formats::OutputFormat::Csv,
         {"1 character that csv cannot hold (NUL) written as U+FFFD."}},
        {"a long note in xlsx",
         head + "t Record 1  Field: F : " + longNote + "\r\n",
         formats::OutputFormat::Xlsx,
         {"1 note longer than one cell continued in further note columns."}},
        {"a record number of 19 digits in dta",
         head + "t Record 1234567890123456789  Field: F : n\r\n",
         formats::OutputFormat::Dta,
         {"Record column written as text: 1234567890123456789 has more than 15 digits."}},
        {"a text key in sav",
         head + "t Record 1 (ID = AB12)  Field: F : n\r\n",
         formats::OutputFormat::Sav,
         {"Key column written as text: AB12 is not a whole number."}},
        {"a record number of 15 digits in xlsx",
         head + "t Record 999999999999999  Field: F : n\r\n",
         formats::OutputFormat::Xlsx,
         {}},
        {"tab-delimited text decodes nothing",
         head + Bytes("t Record 1  Field: F : \xe9\0\r\n"),
         formats::OutputFormat::Tsv,
         {}},
#ifndef _WIN32
        {"a byte above 127 and control characters in xlsx",
         head + Bytes("t Record 1  Field: F : caf\xe9\x01\x02\r\n"),
         formats::OutputFormat::Xlsx,
         {"2 characters that xlsx cannot hold (NUL and control characters) written as U+FFFD.\r"
          "Bytes above 127 read in code page Windows-1252, the default here."}},
#endif
    };
#ifndef _WIN32
    // The default code page is the locale's: Windows-1252 for this one.
    const char *const localeWas = std::getenv("LC_ALL");
    const std::string savedLocale = localeWas ? localeWas : "";
    setenv("LC_ALL", "C.UTF-8", 1);
#endif
    for (const auto &c : cases) {
        if (!formats::FormatAvailable(c.format))
            continue;
        TempDir dir;
        WriteFile(dir.File("n.not"), c.notes);
        FakeWindow window;
        window.label5 = dir.File("n.not");
        window.label6 = dir.File("out");
        ConversionRun run;
        EXPECT_EQ(run.Run(window, window.label5, window.label6, OutputOptions{c.format, nullptr}),
                  RunEnd::Converted)
            << c.name;
        EXPECT_EQ(window.messages, c.messages) << c.name;
        EXPECT_EQ(window.focus, std::vector<Button>{Button::Button4}) << c.name;
        // The box, the last thing asked, comes once the priority is back
        // to normal.
        if (!c.messages.empty()) {
            EXPECT_EQ(window.priorityWhenAsked.back(), Priority::Normal) << c.name;
        }
        ExpectCleanEnd();
    }
#ifndef _WIN32
    localeWas ? setenv("LC_ALL", savedLocale.c_str(), 1) : unsetenv("LC_ALL");
#endif
}

} // namespace
