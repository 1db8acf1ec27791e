// SPDX-License-Identifier: MIT
// Failures that POSIX systems let a test bring about for real: a denied
// write as root, a process out of descriptors, a device failing part-way, a
// full device.

#include "conversion/formats/row_spool.h"
#include "conversion/platform/failures.h"
#include "conversion/platform/input_file.h"
#include "conversion/platform/spool_file.h"
#include "conversion/replacing_output.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace quentra;
using namespace quentra::test;

namespace {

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
    if (CurrentPriority() != Priority::Normal)
        result += " (priority left raised)";
    if (window.summary != "earlier summary")
        result += " (summary shown)";
    return result;
}

TEST_F(ConversionRunTest, NoDescriptorLeftToOpenTheNotesFile) {
#ifdef QUENTRA_SANITIZED
    GTEST_SKIP() << "the sanitizers' checks need descriptors of their own; the plain build runs this";
#endif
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
    EXPECT_EQ(text, "Zu viele ge\xC3\xB6"
                    "ffnete Dateien.");
    EXPECT_FALSE(FileExists(dir.File("n.txt")));
}

TEST_F(ConversionRunTest, NotesFileFailingPartWay) {
    // A terminal whose other side goes away: the notes arrive, then the
    // next read fails with EIO, as a vanished device or share would. A
    // file of many chunks fails while threads share its lines out.
    std::string manyChunks = Fixture("example1.not");
    for (int i = 0; i < 40000; ++i)
        manyChunks += "12.05.04 09:41 Record " + std::to_string(i) + "  Field: WEIGHT : estimated\r\n";
    for (const std::string &notes : {Fixture("example1.not"), manyChunks}) {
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
                std::size_t written = 0;
                while (written < notes.size()) {
                    ssize_t n = write(master, notes.data() + written, notes.size() - written);
                    if (n <= 0)
                        _exit(1);
                    written += static_cast<std::size_t>(n);
                }
                usleep(300000);
                _exit(0);
            }
            close(master);
            std::string result = FailureInChild(slave, dir.File("n.txt"));
            waitpid(writer, nullptr, 0);
            return result;
        });
        EXPECT_EQ(text, "E/A-Fehler 5.") << notes.size();
        EXPECT_EQ(ReadFile(dir.File("n.txt")), "earlier output");
    }
}

TEST_F(ConversionRunTest, NotesFileShortenedDuringTheRun) {
    // Another program cuts the notes file short while it is read: the
    // file is read, not mapped, so the run sees an earlier end of file and
    // converts what it read.
    TempDir dir;
    std::string notes = "Data entry notes for x.rec\r\n--\r\n";
    while (notes.size() < 4'000'000)
        notes += "t Record 1  Field: F : a note of some length\r\n";
    WriteFile(dir.File("n.not"), notes);
    {
        class Shortening : public ByteSource {
          public:
            explicit Shortening(const std::string &path) : path_(path), file_(path) {}
            std::size_t Read(char *buffer, std::size_t size) override {
                std::size_t got = file_.Read(buffer, std::min<std::size_t>(size, 65536));
                if (truncate(path_.c_str(), 100000) != 0)
                    throw std::runtime_error("cannot shorten the notes file");
                return got;
            }

          private:
            std::string path_;
            platform::InputFile file_;
        } input(dir.File("n.not"));
        NotesConversion conversion;
        ASSERT_EQ(conversion.ConvertFile(dir.File("n.not"), {}, dir.File("n.txt"), &input), std::nullopt);
        conversion.Finish();
    } // the notes file closes here
    const std::string output = ReadFile(dir.File("n.txt"));
    EXPECT_EQ(output.substr(output.size() - 2), "\r\n");
    EXPECT_LT(output.size(), 110000u);
    ExpectCleanEnd();
}

TEST_F(ConversionRunTest, FullFileSystemKeepsTheOldOutputInEveryFormat) {
    // A small file system that no format's output fits: each fails with
    // the system's error, the old output stays byte for byte and nothing
    // is left beside it (the xlsx scratch files are in the temporary
    // folder, which has room).
    using formats::OutputFormat;
    const struct {
        OutputFormat format;
        const char *expected;
    } cases[] = {
        {OutputFormat::Tsv, "E/A-Fehler 28"},  {OutputFormat::Csv, "E/A-Fehler 28"},
        {OutputFormat::Xlsx, "E/A-Fehler 28"}, {OutputFormat::Dta, "E/A-Fehler 28"},
        {OutputFormat::Sav, "E/A-Fehler 28"},
    };
    TempDir dir;
    std::string notes = "Data entry notes for big.rec\r\n--\r\n";
    for (unsigned i = 0; i < 40000; ++i)
        notes += "12.05.04 09:41 Record " + std::to_string(i % 60000) + "  Field: A : note " +
                 std::to_string(i * 2654435761u) + " of some length\r\n";
    WriteFile(dir.File("n.not"), notes);
    const std::string old = "an earlier output";
    std::string text = InChild([&]() -> std::string {
        setenv("TMPDIR", dir.Path().c_str(), 1);
        std::string folder = dir.File("small");
        mkdir(folder.c_str(), 0700);
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0)
            return "(no file system to fill)";
        std::string result;
        for (const auto &c : cases) {
            if (!formats::FormatAvailable(c.format))
                continue;
            const std::string out = folder + "/out";
            WriteFile(out, old);
            std::string outcome = "written";
            try {
                NotesConversion conversion;
                if (!conversion.ConvertFile(dir.File("n.not"), {c.format, nullptr}, out))
                    conversion.Finish();
            } catch (const FileFailure &failure) {
                outcome = failure.what();
            }
            if (outcome != c.expected)
                result += std::string(formats::FormatName(c.format)) + ": " + outcome + "; ";
            if (ReadFile(out) != old)
                result += std::string(formats::FormatName(c.format)) + ": old output changed; ";
            for (const auto &entry : std::filesystem::directory_iterator(folder))
                if (entry.path().filename() != "out")
                    result += std::string(formats::FormatName(c.format)) + ": left " +
                              entry.path().filename().string() + "; ";
        }
        return result;
    });
    if (text == "(no file system to fill)")
        GTEST_SKIP() << text;
    EXPECT_EQ(text, "");
}

TEST_F(ConversionRunTest, FullDeviceAfterTheSummary) {
    TempDir dir;
    WriteFile(dir.File("n.not"), Fixture("example2.not"));
    FakeWindow window;
    Failure f = RunExpectingFailure(window, dir.File("n.not"), "/dev/full");
    EXPECT_EQ(f.errorNumber, 28);
    EXPECT_EQ(f.text, "E/A-Fehler 28.");
    EXPECT_EQ(window.summary.find("\r EpiData .rec-file: clinic.rec\r"), 0u) << "shown before writing";
    ExpectCleanEnd();
}

TEST(RowSpoolFaultTest, AFullTemporaryFolderNamedOrLeftForTheFallback) {
    // The spool's temporary folder on a small file system: adding rows
    // beyond its room fails, naming that folder, where there is no
    // fallback; with one (the output's folder), what the spool holds moves
    // there and every row reads back; a full fallback is the output's
    // failure. Nothing is left anywhere.
    struct Case {
        const char *what;
        bool fallback;
        bool fallbackSmall;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no fallback", false, false, "temporary folder: 28 E/A-Fehler 28"},
        {"a fallback with room", true, false, "10000 rows"},
        {"a full fallback too", true, true, "28 E/A-Fehler 28"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        std::string text = InChild([&]() -> std::string {
            std::string folder = dir.File("small");
            std::string other = dir.File("other");
            mkdir(folder.c_str(), 0700);
            mkdir(other.c_str(), 0700);
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0 ||
                (c.fallbackSmall && mount("tmpfs", other.c_str(), "tmpfs", 0, "size=256k") != 0))
                return "(no file system to fill)";
            setenv("TMPDIR", folder.c_str(), 1);
            std::string result = "no failure";
            try {
                formats::RowSpool spool({"recfile", "time", "record", "field", "note"}, true,
                                        c.fallback ? other : std::string());
                const std::string note(1000, 'n');
                for (int i = 0; i < 10000; ++i)
                    spool.Add({"a.rec", "time", std::to_string(i), "F", note});
                std::size_t rows = 0;
                bool whole = true;
                spool.ForEach(
                    [&](const formats::RowCells &cells) {
                        whole = whole && cells[2] == std::to_string(rows) && cells[4] == note;
                        ++rows;
                    },
                    true);
                result = std::to_string(rows) + " rows" + (whole ? "" : " (not as written)");
            } catch (const platform::TemporaryFolderFailure &failure) {
                result = "temporary folder: " + std::to_string(failure.ErrorNumber()) + " " + failure.what();
                if (failure.Folder() != folder)
                    result += " (named " + failure.Folder() + ")";
            } catch (const IoFailure &failure) {
                result = std::to_string(failure.ErrorNumber()) + " " + failure.what();
            }
            for (const std::string &f : {folder, other})
                for (const auto &entry : std::filesystem::directory_iterator(f))
                    result += "; left " + entry.path().filename().string();
            return result;
        });
        if (text == "(no file system to fill)")
            GTEST_SKIP() << text;
        EXPECT_EQ(text, c.expected) << c.what;
    }
}

} // namespace

namespace {

TEST_F(ConversionRunTest, WindowSaysItWaitsForAnotherProgramsLock) {
    // A hard-linked output is written in place, under a lock; another
    // program holds one on it. The summary area says the window waits;
    // the wait ends when the lock goes (here: when the window says so),
    // and the output is then replaced.
    class LockReleasingWindow : public FakeWindow {
      public:
        int holder = -1;
        std::vector<std::string> summaries;
        void SetSummary(const std::string &text) override {
            FakeWindow::SetSummary(text);
            summaries.push_back(text);
            if (text.find("waiting") != std::string::npos && holder >= 0) {
                close(holder);
                holder = -1;
            }
        }
    } window;
    TempDir dir;
    WriteFile(dir.File("n.not"), Fixture("example1.not"));
    WriteFile(dir.File("out.txt"), "earlier output");
    ASSERT_EQ(link(dir.File("out.txt").c_str(), dir.File("other.txt").c_str()), 0);
    window.holder = open(dir.File("out.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(window.holder, LOCK_SH), 0);
    window.label5 = dir.File("n.not");
    window.label6 = dir.File("out.txt");
    ConversionRun run;
    EXPECT_EQ(run.Run(window, dir.File("n.not"), dir.File("out.txt")), RunEnd::Converted);
    EXPECT_EQ(window.holder, -1) << "the window was never told of the wait";
    ASSERT_EQ(window.summaries.size(), 3u);
    EXPECT_EQ(window.summaries[1],
              window.summaries[0] + "\r\rAnother program holds the file; waiting until it releases it.");
    EXPECT_EQ(window.summaries[2], window.summaries[0]);
    EXPECT_EQ(ReadFile(dir.File("other.txt")), Fixture("example1.txt"));
    EXPECT_TRUE(window.messages.empty());
}

} // namespace

namespace {

TEST_F(ConversionRunTest, WindowSaysAnEarlierRunWasCutOff) {
    // A run cut off during its copy in place left the old output beside
    // it; the window's next run puts it back, says so in a message box,
    // and then replaces the output as ever.
    TempDir dir;
    WriteFile(dir.File("n.not"), Fixture("example1.not"));
    WriteFile(dir.File("out.txt"), "a mixture");
    ASSERT_EQ(link(dir.File("out.txt").c_str(), dir.File("other.txt").c_str()), 0);
    WriteFile(dir.File(".out.txt.quentra-previous"), "earlier output");
    FakeWindow window;
    window.label5 = dir.File("n.not");
    window.label6 = dir.File("out.txt");
    ConversionRun run;
    EXPECT_EQ(run.Run(window, dir.File("n.not"), dir.File("out.txt")), RunEnd::Converted);
    EXPECT_EQ(window.messages,
              std::vector<std::string>{"An earlier run was cut off; the previous output was put "
                                       "back from " +
                                       dir.File(".out.txt.quentra-previous") + "."});
    EXPECT_EQ(ReadFile(dir.File("other.txt")), Fixture("example1.txt"));
    EXPECT_FALSE(FileExists(dir.File(".out.txt.quentra-previous")));
}

} // namespace
