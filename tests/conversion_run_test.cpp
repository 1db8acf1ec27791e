#include "conversion_run.h"
#include "platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace quentra;
using namespace quentra::test;

namespace {

// Every run here must leave the process at normal priority; that needs a
// process that can be put back there.
class ConversionRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetNormalPriority();
        if (CurrentPriority() != 0)
            GTEST_SKIP() << "this process cannot run at normal priority";
        descriptors_ = OpenDescriptorCount();
    }
    // After every run, stopped, failed or not: nothing left open, normal
    // priority.
    void ExpectCleanEnd() {
        EXPECT_EQ(OpenDescriptorCount(), descriptors_);
        EXPECT_EQ(CurrentPriority(), 0);
    }
    int descriptors_ = 0;
};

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

TEST_F(ConversionRunTest, PriorityIsHighOnlyDuringTheRun) {
    Conversion c = ConvertBytes(Fixture("example1.not"));
    ASSERT_EQ(c.window.priorityWhenAsked.size(), 1u);
    if (geteuid() == 0) {
        EXPECT_LT(c.window.priorityWhenAsked[0], 0) << "the summary is shown during the run";
    }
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
    EXPECT_EQ(neither.priorityWhenAsked, std::vector<int>{0}) << "the priority is never raised";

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
        {"first line in another letter case", "data entry notes for x.rec\r\n--\r\n" + entry, RunEnd::NotNotesFile},
        {"byte-order mark", "\xEF\xBB\xBF" + header + entry, RunEnd::NotNotesFile},
        {"leading space", " " + header + entry, RunEnd::NotNotesFile},
        {"too short", "Data entry notes for", RunEnd::NotNotesFile},
        {"Ctrl-Z before the first line", "\x1A" + header + entry, RunEnd::NotNotesFile},
        {"first entry without its field marker", header + "t Record 1 Field: F : n\r\n" + entry,
         RunEnd::NotNotesFile},
        {"first line only", "Data entry notes for x.rec", RunEnd::NoEntries},
        {"header lines and empty lines", header + "\r\n\r\n\n", RunEnd::NoEntries},
        {"an entry as second line is never read", "Data entry notes for x.rec\r\n" + entry, RunEnd::NoEntries},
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
        std::string expected = c.end == RunEnd::NotNotesFile
                                   ? "File \"" + notes +
                                         "\"\ris not an original EpiData .not-file for data entry "
                                         "notes!\r\rConversion stopped."
                                   : "There are no entries in the notes file \r" + notes +
                                         "!\r\rConversion stopped.";
        EXPECT_EQ(window.messages, std::vector<std::string>{expected}) << c.name;
        EXPECT_EQ(window.summary, "(untouched)") << c.name;
        EXPECT_TRUE(window.focus.empty()) << c.name;
        EXPECT_EQ(ReadFile(output), "earlier output") << c.name;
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

struct Failure {
    RunEnd end = RunEnd::NotReady;
    bool failed = false;
    int errorNumber = 0;
    std::string text;
};

Failure RunExpectingFailure(FakeWindow &window, const std::string &notes, const std::string &output) {
    window.label5 = notes;
    window.label6 = output;
    ConversionRun run;
    Failure f;
    try {
        f.end = run.Run(window, notes, output);
    } catch (const IoFailure &failure) {
        f.failed = true;
        f.errorNumber = failure.ErrorNumber();
        f.text = FailureReportText(failure.what());
    }
    return f;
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
        {"missing notes file", dir.File("missing.not"), ENOENT, "Datei nicht gefunden."},
        {"missing folder", dir.File("nofolder/n.not"), ENOENT, "Ung\xC3\xBCltiger Dateiname."},
        {"a file where a folder should be", dir.File("out.txt/n.not"), ENOTDIR, "Ung\xC3\xBCltiger Dateiname."},
        {"notes file is a folder", dir.Path(), EISDIR, "E/A-Fehler 21."},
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

TEST_F(ConversionRunTest, OutputFailuresComeAfterTheSummary) {
    TempDir dir;
    WriteFile(dir.File("n.not"), Fixture("example1.not"));
    mkdir(dir.File("folder").c_str(), 0755);
    struct {
        const char *name;
        std::string output;
        const char *text;
    } cases[] = {
        {"output is a folder", dir.File("folder"), "E/A-Fehler 21."},
        {"output folder missing", dir.File("nofolder/out.txt"), "Ung\xC3\xBCltiger Dateiname."},
        {"full device", "/dev/full", "E/A-Fehler 28."},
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

TEST_F(ConversionRunTest, DeniedWriteHoldsForRootToo) {
    TempDir dir;
    WriteFile(dir.File("n.not"), Fixture("example1.not"));
    mkdir(dir.File("locked").c_str(), 0555);
    WriteFile(dir.File("readonly.txt"), "keep");
    chmod(dir.File("readonly.txt").c_str(), 0444);
    chmod(dir.File("n.not").c_str(), 0644);
    for (const std::string &output : {dir.File("locked/out.txt"), dir.File("readonly.txt")}) {
        std::string text = InChild(
            [&] {
                FakeWindow window;
                Failure f = RunExpectingFailure(window, dir.File("n.not"), output);
                return f.text;
            },
            /*unprivileged=*/true);
        EXPECT_EQ(text, "Dateizugriff verweigert.") << output;
    }
    EXPECT_EQ(ReadFile(dir.File("readonly.txt")), "keep");
}

// What a run in a child process ended with, and whether it left a
// descriptor open or the priority raised.
std::string FailureInChild(const std::string &notes, const std::string &output) {
    int before = OpenDescriptorCount();
    FakeWindow window;
    window.summary = "earlier summary";
    Failure f = RunExpectingFailure(window, notes, output);
    std::string result = f.failed ? f.text : "no failure";
    if (OpenDescriptorCount() != before)
        result += " (a descriptor left open)";
    if (CurrentPriority() != 0)
        result += " (priority left raised)";
    if (window.summary != "earlier summary")
        result += " (summary shown)";
    return result;
}

TEST_F(ConversionRunTest, NoDescriptorLeftToOpenTheNotesFile) {
    TempDir dir;
    WriteFile(dir.File("n.not"), Fixture("example1.not"));
    std::string text = InChild([&] {
        // Every descriptor below the lowest free one is taken; allowing no
        // more than those makes the next open fail.
        int lowestFree = dup(0);
        close(lowestFree);
        struct rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(lowestFree);
        setrlimit(RLIMIT_NOFILE, &limit);
        std::string result = FailureInChild(dir.File("n.not"), dir.File("n.txt"));
        if (fcntl(lowestFree, F_GETFD) != -1)
            result += " (a descriptor left open)";
        return result;
    });
    EXPECT_EQ(text, "Zu viele ge\xC3\xB6" "ffnete Dateien.");
    EXPECT_FALSE(FileExists(dir.File("n.txt")));
}

TEST_F(ConversionRunTest, NotesFileFailingPartWay) {
    // A terminal whose other side goes away: the notes arrive, then the
    // next read fails with EIO, as a vanished device or share would.
    TempDir dir;
    WriteFile(dir.File("n.txt"), "earlier output");
    std::string text = InChild([&] {
        int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return std::string("(no terminal to test with)");
        std::string slave = ptsname(master);
        int raw = open(slave.c_str(), O_RDWR | O_NOCTTY);
        struct termios mode;
        tcgetattr(raw, &mode);
        cfmakeraw(&mode);
        tcsetattr(raw, TCSANOW, &mode);
        close(raw);
        pid_t writer = fork();
        if (writer == 0) {
            std::string notes = Fixture("example1.not");
            ssize_t written = write(master, notes.data(), notes.size());
            usleep(300000);
            _exit(written == static_cast<ssize_t>(notes.size()) ? 0 : 1);
        }
        close(master);
        std::string result = FailureInChild(slave, dir.File("n.txt"));
        waitpid(writer, nullptr, 0);
        return result;
    });
    EXPECT_EQ(text, "E/A-Fehler 5.");
    EXPECT_EQ(ReadFile(dir.File("n.txt")), "earlier output");
}

TEST_F(ConversionRunTest, RunAfterAFailureWorks) {
    TempDir dir;
    WriteFile(dir.File("n.not"), Fixture("example2.not"));
    ConversionRun run;
    FakeWindow window;
    window.label5 = dir.File("n.not");
    window.label6 = "/dev/full";
    EXPECT_THROW(run.Run(window, window.label5, window.label6), IoFailure);
    window.label6 = dir.File("n.txt");
    EXPECT_EQ(run.Run(window, window.label5, window.label6), RunEnd::Converted);
    EXPECT_EQ(ReadFile(dir.File("n.txt")), Fixture("example2.txt"));
    ExpectCleanEnd();
}

} // namespace
