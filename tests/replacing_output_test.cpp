// SPDX-License-Identifier: MIT
// An output replaced only when whole: whatever stops the writing (a
// failure, an exception, a full disk, a signal, a killed process) leaves
// an existing output byte for byte as it was and no temporary file in its
// folder; a finished one replaces it, through a link too, with the
// replaced file's permissions.

#include "conversion/platform/commit_signals.h"
#include "conversion/platform/failures.h"
#include "conversion/platform/replacing_output_file.h"
#include "conversion/platform/temporary_files.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace quentra;
using namespace quentra::test;

namespace {

// The names in a folder, hidden ones included.
std::set<std::string> Listing(const std::string &folder) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// An earlier output with every kind of byte in it.
const std::string kOld = Bytes("earlier output\0\r\n\xFF\x80 kept");

// A megabyte of new output, more than any write buffer holds.
std::string NewBytes() {
    std::string bytes;
    while (bytes.size() < (std::size_t{1} << 20))
        bytes += "new row\t" + std::to_string(bytes.size()) + "\r\n";
    return bytes;
}

TEST(ReplacingOutputFile, ReplacesOnlyOnCommit) {
    for (bool existing : {false, true}) {
        TempDir dir;
        std::string out = dir.File("out.dta");
        if (existing)
            WriteFile(out, kOld);
        {
            platform::ReplacingOutputFile file(out);
            file.Write("new ", 4);
            file.Write("bytes", 5);
            // Written, not yet committed: the output is as it was. On
            // Linux nothing sits beside it (the new file has no name yet);
            // on Windows the new file is named, deleted when closed.
            EXPECT_EQ(FileExists(out), existing);
            if (existing) {
                EXPECT_EQ(ReadFile(out), kOld);
            }
#ifdef _WIN32
            const std::size_t besideIt = 1;
#else
            const std::size_t besideIt = 0;
#endif
            EXPECT_EQ(Listing(dir.Path()).size(), (existing ? 1u : 0u) + besideIt);
            file.Commit();
        }
        EXPECT_EQ(ReadFile(out), "new bytes") << existing;
        EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"out.dta"}) << existing;
    }
}

TEST(ReplacingOutputFile, UnfinishedWriteLeavesTheOutputAsItWas) {
    // Without Commit(), however the writing ends.
    const struct {
        const char *how;
        bool throwPartWay;
        bool writeAnything;
    } cases[] = {
        {"nothing written", false, false},
        {"written, then dropped", false, true},
        {"an exception part-way", true, true},
    };
    for (const auto &c : cases) {
        for (bool existing : {false, true}) {
            TempDir dir;
            std::string out = dir.File("out.xlsx");
            if (existing)
                WriteFile(out, kOld);
            try {
                platform::ReplacingOutputFile file(out);
                if (c.writeAnything)
                    file.Write(NewBytes().data(), NewBytes().size());
                if (c.throwPartWay)
                    throw std::runtime_error("stopped");
            } catch (const std::runtime_error &) {
            }
            if (existing)
                EXPECT_EQ(ReadFile(out), kOld) << c.how;
            else
                EXPECT_FALSE(FileExists(out)) << c.how;
            std::set<std::string> expected;
            if (existing)
                expected.insert("out.xlsx");
            EXPECT_EQ(Listing(dir.Path()), expected) << c.how;
        }
    }
}

TEST(ReplacingOutputFile, RefusedNamesThrowAndLeaveNothing) {
    TempDir dir;
    WriteFile(dir.File("keep"), kOld);
    std::filesystem::create_directory(dir.File("folder"));
    for (const std::string &out : {dir.File("missing/out.csv"), dir.File("folder")}) {
        bool failed = false;
        try {
            platform::ReplacingOutputFile file(out);
        } catch (const IoFailure &) {
            failed = true;
        }
        EXPECT_TRUE(failed) << out;
        EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"folder", "keep"})) << out;
        EXPECT_TRUE(Listing(dir.File("folder")).empty());
    }
}

TEST(NamedTemporaryFile, InTheFolderUntilDestroyed) {
    TempDir dir;
    std::string path;
    {
        platform::NamedTemporaryFile file(dir.Path(), ".xlsx", dir.File("out.xlsx"));
        path = file.Path();
        EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(path).parent_path(), dir.Path()));
        EXPECT_EQ(path.substr(path.size() - 5), ".xlsx");
        EXPECT_EQ(ReadFile(path), "");
        WriteFile(path, "written by name, as a library does");
    }
    EXPECT_TRUE(Listing(dir.Path()).empty());
}

#ifdef _WIN32

TEST(ReplacingOutputFile, KilledProcessLeavesNoTemporaryFile) {
    // The test runs itself again as a child that writes part of an output
    // and is then terminated, as Ctrl+C or the task manager end a process.
    if (const char *out = std::getenv("QUENTRA_REPLACING_CHILD")) {
        platform::ReplacingOutputFile file(out);
        file.Write(NewBytes().data(), NewBytes().size());
        TerminateProcess(GetCurrentProcess(), 9);
    }
    TempDir dir;
    std::string out = dir.File("out.dta");
    WriteFile(out, kOld);
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    std::string command =
        std::string("\"") + self + "\" --gtest_filter=ReplacingOutputFile.KilledProcessLeavesNoTemporaryFile";
    SetEnvironmentVariableA("QUENTRA_REPLACING_CHILD", out.c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    BOOL started =
        CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableA("QUENTRA_REPLACING_CHILD", nullptr);
    ASSERT_TRUE(started);
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    EXPECT_EQ(code, 9u);
    EXPECT_EQ(ReadFile(out), kOld);
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"out.dta"});
}

TEST(ReplacingOutputFile, OutputHeldOpenByAnotherProgramIsKept) {
    // A spreadsheet showing the file lets no one else open it.
    TempDir dir;
    std::string out = dir.File("out.xlsx");
    WriteFile(out, kOld);
    HANDLE holder =
        CreateFileA(out.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    int error = 0;
    try {
        platform::ReplacingOutputFile file(out);
        file.Write("new", 3);
        file.Commit();
    } catch (const IoFailure &failure) {
        error = failure.ErrorNumber();
    }
    CloseHandle(holder);
    EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadFile(out), kOld);
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"out.xlsx"});
}

TEST(ReplacingOutputFile, ReadOnlyOutputIsKept) {
    TempDir dir;
    std::string out = dir.File("out.sav");
    WriteFile(out, kOld);
    SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_READONLY);
    int error = 0;
    try {
        platform::ReplacingOutputFile file(out);
        file.Commit();
    } catch (const IoFailure &failure) {
        error = failure.ErrorNumber();
    }
    SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFile(out), kOld);
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"out.sav"});
}

TEST(ReplacingOutputFile, WhatTheFileIsStays) {
    // A file with a second link is written in place: both names get the
    // new bytes, and the old ones are kept beside it only while the copy
    // goes on. A file with one link is replaced by ReplaceFileW, which
    // gives the new file the old one's attributes (hidden, here).
    const struct {
        const char *how;
        bool hardLink;
        DWORD attributes;
    } cases[] = {
        {"a hard link", true, FILE_ATTRIBUTE_NORMAL},
        {"a hidden file", false, FILE_ATTRIBUTE_HIDDEN},
    };
    for (const auto &c : cases) {
        TempDir dir;
        std::string out = dir.File("hl.txt");
        WriteFile(out, kOld);
        std::set<std::string> names{"hl.txt"};
        if (c.hardLink) {
            ASSERT_TRUE(CreateHardLinkA(dir.File("hl-link.txt").c_str(), out.c_str(), nullptr))
                << GetLastError();
            names.insert("hl-link.txt");
        }
        SetFileAttributesA(out.c_str(), c.attributes);
        {
            platform::ReplacingOutputFile file(out);
            file.Write(NewBytes().data(), NewBytes().size());
            file.Commit();
        }
        for (const std::string &name : names)
            EXPECT_TRUE(ReadFile(dir.File(name)) == NewBytes()) << c.how << ": " << name;
        EXPECT_EQ(GetFileAttributesA(out.c_str()) & FILE_ATTRIBUTE_HIDDEN,
                  c.attributes & FILE_ATTRIBUTE_HIDDEN)
            << c.how;
        SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(Listing(dir.Path()), names) << c.how;
    }
}

TEST(ReplacingOutputFile, OldBytesKeptByACutOffRunArePutBack) {
    // A run ended part-way through its copy in place left the old output
    // in ".NAME.quentra-previous": the next run puts it back, removes it
    // and says so; one that a live run holds open for writing stays.
    class Heard : public platform::ReplacementNotices {
      public:
        std::vector<std::string> told;
        void WaitingForOutput() override { told.push_back("waiting"); }
        void OutputReleased() override { told.push_back("released"); }
        void EarlierRunCutOff(const std::string &keptPath, bool putBack) override {
            told.push_back(keptPath.substr(keptPath.find_last_of("\\/") + 1) +
                           (putBack ? " put back" : " kept"));
        }
    };
    for (bool held : {false, true}) {
        TempDir dir;
        std::string out = dir.File("hl.txt");
        std::string kept = dir.File(".hl.txt.quentra-previous");
        WriteFile(out, "mixture");
        ASSERT_TRUE(CreateHardLinkA(dir.File("hl-link.txt").c_str(), out.c_str(), nullptr));
        WriteFile(kept, "old output");
        HANDLE holder = held ? CreateFileA(kept.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                             : INVALID_HANDLE_VALUE;
        Heard heard;
        { platform::ReplacingOutputFile file(out, &heard); } // not committed: the output as the run found it
        if (holder != INVALID_HANDLE_VALUE)
            CloseHandle(holder);
        EXPECT_EQ(heard.told, held ? std::vector<std::string>{}
                                   : std::vector<std::string>{".hl.txt.quentra-previous put back"});
        EXPECT_EQ(ReadFile(dir.File("hl-link.txt")), held ? "mixture" : "old output");
        std::set<std::string> names{"hl.txt", "hl-link.txt"};
        if (held)
            names.insert(".hl.txt.quentra-previous");
        EXPECT_EQ(Listing(dir.Path()), names) << held;
    }
}

#else

TEST(ReplacingOutputFile, WriteFailingPartWayKeepsTheOutput) {
    // A file-size limit makes the kernel refuse a write part-way (EFBIG);
    // a small file system that fills up does what a full disk does
    // (ENOSPC). Both in a child: the limit, and the mount in a namespace
    // of its own, end with it.
    const struct {
        const char *how;
        const char *text;
    } cases[] = {
        {"size limit", "E/A-Fehler 27"},
        {"full disk", "E/A-Fehler 28"},
    };
    // A file with a second name is written in place, after the whole
    // output is ready: it must fail as whole before a byte of it changes.
    for (const auto &c : cases)
        for (bool hardLink : {false, true}) {
            TempDir dir;
            std::string text = InChild([&]() -> std::string {
                setenv("TMPDIR", dir.Path().c_str(), 1);
                std::string folder = dir.Path();
                if (std::string(c.how) == "full disk") {
                    folder = dir.File("small");
                    mkdir(folder.c_str(), 0700);
                    if (unshare(CLONE_NEWNS) != 0 ||
                        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0)
                        return "(no file system to fill)";
                } else {
                    signal(SIGXFSZ, SIG_IGN);
                    struct rlimit limit = {256 * 1024, 256 * 1024};
                    setrlimit(RLIMIT_FSIZE, &limit);
                }
                std::string out = folder + "/out.sav";
                WriteFile(out, kOld);
                std::set<std::string> names{"out.sav"};
                if (hardLink) {
                    if (link(out.c_str(), (folder + "/other.sav").c_str()) != 0)
                        return std::string("(no second name: ") + std::strerror(errno) + ")";
                    names.insert("other.sav");
                }
                std::string result = "no failure";
                try {
                    platform::ReplacingOutputFile file(out);
                    file.Write(NewBytes().data(), NewBytes().size());
                    file.Commit();
                } catch (const IoFailure &failure) {
                    result = failure.what();
                }
                for (const std::string &name : names)
                    if (ReadFile(folder + "/" + name) != kOld)
                        result += " (" + name + " changed)";
                if (Listing(folder) != names)
                    result += " (a file left behind)";
                return result;
            });
            if (text == "(no file system to fill)")
                std::printf("skipped %s: %s\n", c.how, text.c_str());
            else
                EXPECT_EQ(text, c.text) << c.how << (hardLink ? ", hard link" : "");
        }
}

TEST(ReplacingOutputFile, SignalMidWriteLeavesNoTemporaryFile) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV}) {
        TempDir dir;
        std::string out = dir.File("out.dta");
        WriteFile(out, kOld);
        // Another run's temporary file, named as ours are: never touched.
        std::string other = dir.File(".quentra-1-000000000000.tmp");
        WriteFile(other, "another run's");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct rlimit noCore = {0, 0}; // SIGQUIT and SIGSEGV dump none here
            setrlimit(RLIMIT_CORE, &noCore);
            // The signal as a program started normally gets it: not
            // ignored, as nohup leaves SIGHUP for the tests it starts.
            signal(signalNumber, SIG_DFL);
            platform::ReplacingOutputFile file(out);
            platform::NamedTemporaryFile scratch(dir.Path(), ".xlsx", out);
            file.Write(NewBytes().data(), NewBytes().size());
            kill(getpid(), signalNumber);
            _exit(0); // not reached: the signal ends the process
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (signalNumber == SIGSEGV) // a sanitizer's handler, next in line, may end it by exit
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        else
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << signalNumber;
        EXPECT_EQ(ReadFile(out), kOld) << signalNumber;
        EXPECT_EQ(ReadFile(other), "another run's");
        EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"out.dta", ".quentra-1-000000000000.tmp"}))
            << signalNumber;
    }
}

TEST(ReplacingOutputFile, SignalHandledByTheProgramStillCleansUp) {
    // A program with a handler of its own keeps it: ours runs first, then
    // the program's.
    TempDir dir;
    std::string out = dir.File("out.csv");
    WriteFile(out, kOld);
    std::string text = InChild([&] {
        static volatile sig_atomic_t seen = 0;
        signal(SIGTERM, [](int) { seen = 1; });
        std::string result;
        {
            platform::ReplacingOutputFile file(out);
            file.Write("x", 1);
            kill(getpid(), SIGTERM);
            result = seen ? "handled" : "not handled";
            if (Listing(dir.Path()) != std::set<std::string>{"out.csv"})
                result += " (a file left behind)";
        }
        return result;
    });
    EXPECT_EQ(text, "handled");
    EXPECT_EQ(ReadFile(out), kOld);
}

TEST(ReplacingOutputFile, LinkFollowedAndTargetPermissionsKept) {
    TempDir dir;
    mkdir(dir.File("data").c_str(), 0755);
    mkdir(dir.File("links").c_str(), 0755);
    WriteFile(dir.File("data/real.dta"), kOld);
    chmod(dir.File("data/real.dta").c_str(), 0640);
    ASSERT_EQ(symlink("../data/real.dta", dir.File("links/out.dta").c_str()), 0);
    ASSERT_EQ(symlink("../data/new.dta", dir.File("links/dangling.dta").c_str()), 0);
    for (const char *name : {"links/out.dta", "links/dangling.dta"}) {
        platform::ReplacingOutputFile file(dir.File(name));
        file.Write("new", 3);
        file.Commit();
    }
    struct stat info;
    ASSERT_EQ(lstat(dir.File("links/out.dta").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
    EXPECT_EQ(ReadFile(dir.File("data/real.dta")), "new");
    ASSERT_EQ(stat(dir.File("data/real.dta").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(dir.File("data/new.dta")), "new");
    EXPECT_EQ(Listing(dir.File("data")), (std::set<std::string>{"new.dta", "real.dta"}));
    EXPECT_EQ(Listing(dir.File("links")), (std::set<std::string>{"dangling.dta", "out.dta"}));
}

TEST(ReplacingOutputFile, NewFileHasTheModeOfANewFile) {
    TempDir dir;
    std::string text = InChild([&] {
        umask(027);
        platform::ReplacingOutputFile file(dir.File("out.sav"));
        file.Commit();
        struct stat info;
        stat(dir.File("out.sav").c_str(), &info);
        return std::to_string(info.st_mode & 07777);
    });
    EXPECT_EQ(text, std::to_string(0640));
}

TEST(ReplacingOutputFile, WriteProtectedOutputStaysProtected) {
    // A file its owner made read-only is refused, as a write in place
    // would be, though its folder would allow replacing it.
    TempDir dir;
    chmod(dir.Path().c_str(), 0777);
    WriteFile(dir.File("readonly.dta"), kOld);
    chmod(dir.File("readonly.dta").c_str(), 0444);
    std::string text = InChild(
        [&]() -> std::string {
            try {
                platform::ReplacingOutputFile file(dir.File("readonly.dta"));
                file.Commit();
            } catch (const IoFailure &failure) {
                return failure.what();
            }
            return "replaced";
        },
        /*unprivileged=*/true);
    EXPECT_EQ(text, "Dateizugriff verweigert");
    EXPECT_EQ(ReadFile(dir.File("readonly.dta")), kOld);
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"readonly.dta"});
}

TEST(ReplacingOutputFile, PipeWrittenInPlace) {
    // A pipe (or a device) cannot be replaced: it is written as it is.
    TempDir dir;
    std::string fifo = dir.File("out.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        close(channel[0]);
        int in = open(fifo.c_str(), O_RDONLY);
        char buffer[256];
        ssize_t n;
        while ((n = read(in, buffer, sizeof buffer)) > 0)
            if (write(channel[1], buffer, static_cast<std::size_t>(n)) != n)
                _exit(1);
        _exit(0);
    }
    close(channel[1]);
    {
        platform::ReplacingOutputFile file(fifo);
        file.Write("through the pipe", 16);
        file.Commit();
    }
    std::string got;
    char buffer[256];
    ssize_t n;
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    waitpid(reader, nullptr, 0);
    EXPECT_EQ(got, "through the pipe");
    struct stat info;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"out.fifo"});
}

// What replace-tool printed and how it ended, run with `environment` added
// to the test's own and the write-faults shim loaded.
struct ToolRun {
    int status = -1;
    std::string printed;
};
ToolRun RunReplaceTool(const std::vector<std::string> &arguments,
                       const std::vector<std::string> &environment) {
    std::vector<std::string> env(environment);
    env.push_back(std::string("LD_PRELOAD=") + QUENTRA_WRITE_FAULTS_SHIM);
    // A sanitizer's runtime would otherwise refuse a library ahead of it.
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    for (char **e = environ; *e; ++e)
        if (std::string(*e).compare(0, 11, "LD_PRELOAD=") != 0 &&
            std::string(*e).compare(0, 13, "ASAN_OPTIONS=") != 0)
            env.push_back(*e);
    std::vector<std::string> argv{QUENTRA_REPLACE_TOOL};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char *> argPointers, envPointers;
    for (std::string &a : argv)
        argPointers.push_back(&a[0]);
    argPointers.push_back(nullptr);
    for (std::string &e : env)
        envPointers.push_back(&e[0]);
    envPointers.push_back(nullptr);
    int channel[2];
    ToolRun run;
    if (pipe(channel) != 0)
        return run;
    pid_t child = fork();
    if (child == 0) {
        dup2(channel[1], 1);
        close(channel[0]);
        close(channel[1]);
        execve(argPointers[0], argPointers.data(), envPointers.data());
        _exit(127);
    }
    close(channel[1]);
    char buffer[512];
    ssize_t n;
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0)
        run.printed.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    waitpid(child, &run.status, 0);
    return run;
}

std::string Identity(const std::string &path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return "";
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// Three MiB that no new output repeats: every byte a function of its place.
std::string OldMegabytes() {
    std::string bytes(3u << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}

TEST(ReplacingOutputFile, InPlaceCopyFailingPartWayPutsEveryOldByteBack) {
    // The device fails (EIO) after the first MiB of the copy over the old
    // output: every old byte is put back where it was, at the output's
    // start too where that is a descriptor's position, and the length is
    // the old one. Expected bytes: the old file as written here.
    const struct {
        const char *how;
        std::vector<std::string> arguments; // after OUTPUT SIZE
        bool hardLink;
    } cases[] = {
        {"a hard link", {}, true},
        {"a descriptor at 1000", {"at", "1000"}, false},
        {"a descriptor at 1 MiB + 7", {"at", "1048583"}, false},
        {"an appending descriptor", {"append"}, false},
    };
    const std::string old = OldMegabytes();
    for (const auto &c : cases) {
        TempDir dir, temporary, traces;
        std::string out = dir.File("out.sav");
        WriteFile(out, old);
        std::set<std::string> names{"out.sav"};
        if (c.hardLink) {
            ASSERT_EQ(link(out.c_str(), dir.File("other.sav").c_str()), 0);
            names.insert("other.sav");
        }
        std::vector<std::string> arguments{out, std::to_string(2u << 20)};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        ToolRun run = RunReplaceTool(arguments,
                                     {"QUENTRA_FAIL_FILE=" + Identity(out), "QUENTRA_FAIL_AFTER=1048576",
                                      "QUENTRA_TRACE=" + traces.File("trace"), "TMPDIR=" + temporary.Path()});
        EXPECT_EQ(ReadFile(traces.File("trace")).compare(0, 11, "loaded 0:0\n"), 0)
            << "the shim is not in the process";
        EXPECT_EQ(run.printed, "E/A-Fehler 5\n") << c.how;
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << c.how;
        const std::string now = ReadFile(out);
        EXPECT_EQ(now.size(), old.size()) << c.how;
        EXPECT_TRUE(now == old) << c.how << ": first changed byte at "
                                << std::mismatch(old.begin(), old.end(), now.begin(), now.end()).first -
                                       old.begin();
        EXPECT_EQ(Listing(dir.Path()), names) << c.how;
        EXPECT_EQ(Listing(temporary.Path()), std::set<std::string>{}) << c.how;
    }
}

TEST(ReplacingOutputFile, BytesOnTheDiskBeforeTheyReplaceTheOutput) {
    // The new file is synced before it is renamed over the old output, so
    // that a power cut after the rename cannot leave an empty file; a
    // file written in place is synced before the run ends. The shim
    // writes down each sync and rename with the file's identity.
    for (bool hardLink : {false, true}) {
        TempDir dir, traces;
        std::string out = dir.File("out.dta");
        WriteFile(out, kOld);
        if (hardLink) {
            ASSERT_EQ(link(out.c_str(), dir.File("other.dta").c_str()), 0);
        }
        ToolRun run = RunReplaceTool({out, "5000"}, {"QUENTRA_TRACE=" + traces.File("trace")});
        std::string lines = ReadFile(traces.File("trace"));
        ASSERT_EQ(run.printed, "replaced\n");
        ASSERT_EQ(lines.compare(0, 11, "loaded 0:0\n"), 0) << "the shim is not in the process";
        const std::string now = Identity(out);
        if (hardLink) {
            EXPECT_NE(lines.find("fsync " + now + "\n"), std::string::npos) << lines;
            EXPECT_EQ(lines.find("rename "), std::string::npos) << lines;
        } else {
            std::size_t renamed = lines.find("rename " + now + "\n");
            ASSERT_NE(renamed, std::string::npos) << lines;
            std::size_t synced = lines.find("fsync " + now + "\n");
            EXPECT_LT(synced, renamed) << lines;
        }
    }
}

TEST(ReplacingOutputFile, SignalAfterTheCommitWaitsForTheSuccessReport) {
    // While a SignalsAfterCommit exists, SIGTERM before the commit ends
    // the process with the old output; after it, it is kept until the
    // program has reported the success and honours it.
    for (bool committed : {false, true}) {
        TempDir dir;
        std::string out = dir.File("out.tsv");
        WriteFile(out, kOld);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGTERM, SIG_DFL);
            platform::SignalsAfterCommit afterCommit;
            platform::ReplacingOutputFile file(out);
            file.Write("new", 3);
            if (committed)
                file.Commit();
            kill(getpid(), SIGTERM);
            if (afterCommit.Kept() != SIGTERM)
                _exit(3);
            if (ReadFile(out) != "new")
                _exit(4);
            afterCommit.Honour();
            _exit(5); // not reached: honoured, the signal ends the process
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << committed << " " << status;
        EXPECT_EQ(ReadFile(out), committed ? std::string("new") : kOld);
        EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"out.tsv"});
    }
}

TEST(ReplacingOutputFile, NextRunRemovesWhatAKilledRunLeft) {
    // A run killed (SIGKILL) between naming its new file and moving it
    // over the output leaves ".quentra-PID-….tmp"; the next run in that
    // folder removes it, and nothing else: not a live process's file, not
    // one a process holds locked (a run in another process-number space),
    // not a name of another pattern.
    pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {".quentra-" + dead + "-0123456789ab.tmp", true},
        {".quentra-" + dead + "-0123456789ab.tmp.keep", false},
        {".quentra-" + dead + "-0123456789AB.tmp", false},
        {".quentra-" + dead + "-01234567.tmp", false},
        {".quentra-" + dead + "-0123456789ab.xlsx", false},
        {".quentra-1-0123456789ab.tmp", false}, // process 1 lives
        {"quentra-" + dead + "-0123456789ab.tmp", false},
        {".quentra-" + dead + "-abcdefabcdef.tmp", false}, // held locked below
    };
    for (bool hardLink : {false, true}) {
        TempDir dir;
        std::string out = dir.File("out.tsv");
        WriteFile(out, kOld);
        std::set<std::string> expected{"out.tsv"};
        if (hardLink) {
            ASSERT_EQ(link(out.c_str(), dir.File("other.tsv").c_str()), 0);
            expected.insert("other.tsv");
        }
        for (const auto &c : cases) {
            WriteFile(dir.File(c.name), "left");
            if (!c.removed)
                expected.insert(c.name);
        }
        int held = open(dir.File(cases[7].name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, LOCK_SH), 0);
        {
            platform::ReplacingOutputFile file(out);
            file.Write("new", 3);
            file.Commit();
        }
        close(held);
        EXPECT_EQ(ReadFile(out), "new");
        EXPECT_EQ(Listing(dir.Path()), expected) << hardLink;
    }
}

TEST(ReplacingOutputFile, OldBytesKeptBesideACutOffRunAreFoundByTheNext) {
    // A run cut off during its copy in place left the old output in
    // ".NAME.quentra-previous" (written here by hand, as that run would
    // have): the next run puts it back over the output and removes it, and
    // says so; one that a live run holds locked is left alone, unsaid.
    class Heard : public platform::ReplacementNotices {
      public:
        std::vector<std::string> told;
        void WaitingForOutput() override { told.push_back("waiting"); }
        void OutputReleased() override { told.push_back("released"); }
        void EarlierRunCutOff(const std::string &keptPath, bool putBack) override {
            told.push_back(keptPath + (putBack ? " put back" : " kept"));
        }
    };
    const struct {
        bool held;      // a live run holds the kept copy
        bool committed; // the new run commits
        const char *output;
        std::vector<std::string> told;
    } cases[] = {
        {false, false, "old output", {"KEPT put back"}},
        {false, true, "new", {"KEPT put back"}},
        {true, false, "mixture", {}},
    };
    for (const auto &c : cases) {
        TempDir dir;
        std::string out = dir.File("out.sav");
        std::string kept = dir.File(".out.sav.quentra-previous");
        WriteFile(out, "mixture");
        ASSERT_EQ(link(out.c_str(), dir.File("other.sav").c_str()), 0);
        WriteFile(kept, "old output");
        int holder = open(kept.c_str(), O_RDONLY | O_CLOEXEC);
        if (c.held) {
            ASSERT_EQ(flock(holder, LOCK_SH), 0);
        }
        Heard heard;
        {
            platform::ReplacingOutputFile file(out, &heard);
            if (c.held)
                close(holder);
            if (c.committed) {
                file.Write("new", 3);
                file.Commit();
            }
        }
        if (!c.held)
            close(holder);
        std::vector<std::string> expected;
        for (std::string line : c.told)
            expected.push_back(line.replace(0, 4, kept));
        EXPECT_EQ(heard.told, expected) << c.output;
        EXPECT_EQ(ReadFile(dir.File("other.sav")), c.output);
        std::set<std::string> names{"out.sav", "other.sav"};
        if (c.held)
            names.insert(".out.sav.quentra-previous");
        EXPECT_EQ(Listing(dir.Path()), names) << c.output;
    }
}

#endif

} // namespace
