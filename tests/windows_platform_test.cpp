// SPDX-License-Identifier: MIT
// The Windows side of the platform layer: its error numbers, its priority
// classes, an output file another program holds open, a notes file another
// program holds open for writing, names longer than MAX_PATH, temporary
// files.

#include "conversion/formats/output_formats.h"
#include "conversion/platform/failures.h"
#include "conversion/platform/file_identity.h"
#include "conversion/platform/file_names.h"
#include "conversion/platform/input_file.h"
#include "conversion/platform/priority.h"
#include "conversion/platform/temporary_files.h"
#include "conversion/platform/wide_names_win32.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <windows.h>

using namespace quentra;
using namespace quentra::test;

namespace {

TEST(WindowsPlatform, FailureTextsOfWindowsErrorNumbers) {
    const struct {
        int error;
        const char *text;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, "Datei nicht gefunden"},
        {ERROR_PATH_NOT_FOUND, "Ung\xC3\xBCltiger Dateiname"},
        {ERROR_INVALID_NAME, "Ung\xC3\xBCltiger Dateiname"},
        {ERROR_TOO_MANY_OPEN_FILES, "Zu viele ge\xC3\xB6"
                                    "ffnete Dateien"},
        {ERROR_ACCESS_DENIED, "Dateizugriff verweigert"},
        {ERROR_DISK_FULL, "E/A-Fehler 112"},
        {ERROR_SHARING_VIOLATION, "E/A-Fehler 32"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::FailureText(c.error, "x"), c.text) << c.error;
}

TEST(WindowsPlatform, PriorityClasses) {
    platform::SetHighPriority();
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
    platform::SetNormalPriority();
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
}

TEST_F(ConversionRunTest, OutputHeldOpenByAnotherProgram) {
    // As a spreadsheet holds a file it shows: no one else may open it.
    TempDir dir;
    WriteFile(dir.File("n.not"), Fixture("example1.not"));
    WriteFile(dir.File("open.txt"), "keep");
    HANDLE holder = CreateFileA(dir.File("open.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    FakeWindow window;
    Failure f = RunExpectingFailure(window, dir.File("n.not"), dir.File("open.txt"));
    CloseHandle(holder);
    EXPECT_EQ(f.errorNumber, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(f.text, "E/A-Fehler 32.");
    EXPECT_EQ(ReadFile(dir.File("open.txt")), "keep");
    ExpectCleanEnd();
}

// Another process holds `handle` (which must be inheritable) for as long as
// this lives: a copy of this test program, started suspended, so it never
// runs; the copy in this process is closed.
class OtherProcessHolding {
  public:
    explicit OtherProcessHolding(HANDLE handle) {
        wchar_t program[MAX_PATH];
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"holder";
        started_ = CreateProcessW(program, &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                  nullptr, &startup, &process_) != 0;
        CloseHandle(handle);
    }
    ~OtherProcessHolding() {
        if (started_) {
            TerminateProcess(process_.hProcess, 0);
            WaitForSingleObject(process_.hProcess, INFINITE);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }
    bool Started() const { return started_; }

  private:
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

TEST_F(ConversionRunTest, NotesFileHeldOpenForWritingByAnotherProgram) {
    // As the data-entry program holds the notes file it is writing, letting
    // others read it: whatever else it lets them do, the conversion reads.
    const struct {
        DWORD access;
        DWORD share;
    } holders[] = {
        {GENERIC_WRITE, FILE_SHARE_READ},
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},
        {GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE},
    };
    for (const auto &holder : holders) {
        SCOPED_TRACE(holder.access);
        TempDir dir;
        {
            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            HANDLE h = CreateFileA(dir.File("n.not").c_str(), holder.access, holder.share, &inherit,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            std::string notes = Fixture("example1.not");
            DWORD written = 0;
            ASSERT_TRUE(::WriteFile(h, notes.data(), static_cast<DWORD>(notes.size()), &written, nullptr));
            OtherProcessHolding other(h);
            ASSERT_TRUE(other.Started());
            FakeWindow window;
            window.label5 = dir.File("n.not");
            window.label6 = dir.File("n.txt");
            ConversionRun run;
            EXPECT_EQ(run.Run(window, window.label5, window.label6), RunEnd::Converted);
            EXPECT_EQ(ReadFile(dir.File("n.txt")), Fixture("example1.txt"));
        }
        ExpectCleanEnd();
    }
}

// Files and folders under a name of any length, through the wide functions,
// the name given whole with the long-name prefix.
std::wstring LongForm(const std::wstring &path) {
    std::wstring full = L"\\\\?\\" + path;
    for (auto &c : full)
        if (c == L'/')
            c = L'\\';
    return full;
}
void WriteWide(const std::wstring &path, const std::string &bytes) {
    HANDLE h = CreateFileW(LongForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(h);
}
std::string ReadWide(const std::wstring &path) {
    HANDLE h = CreateFileW(LongForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "(not there)";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

TEST_F(ConversionRunTest, NamesLongerThanMaxPath) {
    // Three folders of 90 characters below the temporary folder: the notes
    // file's name is over 300 characters. One folder's name has letters
    // beyond ASCII, one of them beyond every Western code page (U+03A9
    // GREEK CAPITAL LETTER OMEGA), named in UTF-8 as the library takes
    // names.
    TempDir dir;
    std::string narrow = dir.Path();
    std::wstring wide(narrow.begin(), narrow.end()); // the temporary folder: ASCII here
    std::vector<std::wstring> folders;
    for (char c : {'a', 'b', 'c'}) {
        std::string name(90, c);
        std::wstring wideName(90, static_cast<wchar_t>(c));
        if (c == 'b') {
            name.replace(45, 2, "\xC3\xA9\xCE\xA9");
            wideName.replace(45, 2, L"\u00E9\u03A9");
        }
        narrow += "/" + name;
        wide += L"/" + wideName;
        folders.push_back(wide);
        ASSERT_TRUE(CreateDirectoryW(LongForm(wide).c_str(), nullptr)) << GetLastError();
    }
    std::string notes = narrow + "/study.not";
    std::string output = narrow + "/study.not.txt";
    ASSERT_GT(notes.size(), 300u);
    WriteWide(wide + L"/study.not", Fixture("example1.not"));

    FakeWindow window;
    window.label5 = notes;
    window.label6 = output;
    ConversionRun run;
    EXPECT_EQ(run.Run(window, notes, output), RunEnd::Converted);
    EXPECT_EQ(ReadWide(wide + L"/study.not.txt"), Fixture("example1.txt"));
    ExpectCleanEnd();

    EXPECT_TRUE(platform::IsFolder(narrow));
    EXPECT_FALSE(platform::IsFolder(notes));
    EXPECT_TRUE(platform::SameExistingFile(notes, narrow + "/../" + std::string(90, 'c') + "/study.not"));
    EXPECT_FALSE(platform::SameExistingFile(notes, output));
    std::string full = notes;
    for (auto &c : full)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(platform::FullPathName(narrow + "/./study.not"), full);

    // The table formats, written beside the output and moved over it: csv
    // with the bytes of the same conversion at a short path, a workbook
    // (whose cells the Wine script compares) in place of an older file.
    // No temporary file is left in either folder.
    TempDir shortDir;
    WriteFile(shortDir.File("study.not"), Fixture("example1.not"));
    std::vector<std::wstring> written = {L"study.not", L"study.not.txt"};
    for (auto format : {formats::OutputFormat::Csv, formats::OutputFormat::Xlsx}) {
        if (!formats::FormatAvailable(format))
            continue;
        std::string extension = formats::FormatExtension(format);
        std::wstring name = L"study.not" + std::wstring(extension.begin(), extension.end());
        WriteWide(wide + L"/" + name, "older");
        window.label6 = narrow + "/study.not" + extension;
        EXPECT_EQ(ConversionRun().Run(window, notes, window.label6, OutputOptions{format}), RunEnd::Converted)
            << extension;
        std::string bytes = ReadWide(wide + L"/" + name);
        if (format == formats::OutputFormat::Csv) {
            std::string shortOutput = shortDir.File("study.not.csv");
            EXPECT_EQ(
                ConversionRun().Run(window, shortDir.File("study.not"), shortOutput, OutputOptions{format}),
                RunEnd::Converted);
            EXPECT_EQ(bytes, ReadFile(shortOutput));
        } else {
            EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4)) << extension;
        }
        written.push_back(name);
        std::vector<std::wstring> listing;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(LongForm(wide + L"/*").c_str(), &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        do {
            if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..")
                listing.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        std::sort(listing.begin(), listing.end());
        std::vector<std::wstring> expected = written;
        std::sort(expected.begin(), expected.end());
        EXPECT_TRUE(listing == expected) << extension << ": " << listing.size() << " files";
    }
    ExpectCleanEnd();

    for (const auto &name : written)
        DeleteFileW(LongForm(wide + L"/" + name).c_str());
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        RemoveDirectoryW(LongForm(*folder).c_str());
}

TEST(WindowsPlatform, TemporaryFolder) {
    // The user's temporary folder, as the system gives it, and a folder.
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    ASSERT_GT(length, 0u);
    std::string temporary = platform::TemporaryFolder();
    EXPECT_TRUE(platform::IsFolder(temporary)) << temporary;
    EXPECT_EQ(platform::WideName(temporary), std::wstring(folder, length));
}

// Names in UTF-8 and the system's UTF-16, both ways: every script, and the
// unpaired surrogates NTFS allows in a name, carried as their three bytes.
// The UTF-16 units are written out by hand.
TEST(WindowsPlatform, NamesInUtf8AndUtf16) {
    const struct {
        const char *utf8;
        std::wstring wide;
    } cases[] = {
        {"study.not", L"study.not"},
        {"\xC3\xA9t\xC3\xA9", {0x00E9, L't', 0x00E9}},
        {"\xCE\xA9study", {0x03A9, L's', L't', L'u', L'd', L'y'}},
        {"\xD0\x94\xE6\x95\xB0", {0x0414, 0x6570}},
        {"\xF0\x9F\x93\x8B", {0xD83D, 0xDCCB}},
        {"a\xED\xA0\xBD"
         "b",
         {L'a', 0xD83D, L'b'}},     // a high surrogate alone
        {"\xED\xB3\x8B", {0xDCCB}}, // a low one alone
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(platform::WideName(c.utf8) == c.wide) << c.utf8;
        EXPECT_EQ(platform::NameFromWide(c.wide), c.utf8);
    }
    // Bytes that are no UTF-8 name no file: nothing is opened in their
    // place, and the failure says the name is invalid.
    for (const char *bad : {"\xE9t\xE9.not", "\xC0\xAF", "\xE0\x80\xAF", "\xF4\x90\x80\x80", "\xCE"}) {
        EXPECT_FALSE(platform::IsWideName(bad)) << bad;
        try {
            platform::InputFile file(bad);
            ADD_FAILURE() << bad << " opened";
        } catch (const IoFailure &failure) {
            EXPECT_EQ(failure.ErrorNumber(), ERROR_INVALID_NAME);
            EXPECT_EQ(FailureReportText(failure.what()), "Ung\xC3\xBCltiger Dateiname.");
        }
        EXPECT_FALSE(platform::IdentityOf(bad).has_value());
    }
}

// The libraries open files by 8-bit name through the ANSI functions: the
// file handed to them has a short ASCII name, in the folder asked for where
// that has one, else in a temporary folder; it is gone with its holder.
TEST(WindowsPlatform, NamedTemporaryFilesHaveAsciiNames) {
    TempDir dir;
    const std::string script = dir.Path() + "\\\xCE\xA9\xD0\x94\xE6\x95\xB0\xF0\x9F\x93\x8B";
    ASSERT_TRUE(CreateDirectoryW(platform::WideName(script).c_str(), nullptr));
    const std::string longAscii = dir.Path() + "\\" + std::string(240 - dir.Path().size(), 'a');
    ASSERT_TRUE(CreateDirectoryW(platform::WideName(longAscii).c_str(), nullptr));
    const struct {
        std::string folder;
        bool there; // the file is made in that folder
    } cases[] = {{dir.Path(), true}, {script, false}, {longAscii, false}};
    for (const auto &c : cases) {
        std::string path;
        {
            platform::NamedTemporaryFile file(c.folder, ".xlsx", "shown.xlsx");
            path = file.Path();
            for (char byte : path)
                EXPECT_LT(static_cast<unsigned char>(byte), 0x80) << path;
            EXPECT_LT(path.size(), static_cast<std::size_t>(MAX_PATH - 16)) << path;
            EXPECT_EQ(path.compare(0, file.Folder().size(), file.Folder()), 0) << path;
            EXPECT_EQ(path.substr(path.size() - 5), ".xlsx");
            EXPECT_EQ(path.compare(0, c.folder.size() + 1, c.folder + "\\") == 0, c.there) << path;
            // The ANSI functions open it as it is named.
            EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
        }
        EXPECT_FALSE(platform::IdentityOf(path).has_value()) << path;
    }
    RemoveDirectoryW(platform::WideName(script).c_str());
    RemoveDirectoryW(platform::WideName(longAscii).c_str());
}

} // namespace
