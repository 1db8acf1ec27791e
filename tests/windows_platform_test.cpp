// SPDX-License-Identifier: MIT
// The Windows side of the platform layer: its error numbers, its priority
// classes, and an output file another program holds open.

#include "tests/test_support.h"

#include <gtest/gtest.h>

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
        EXPECT_EQ(AsUtf8(platform::FailureText(c.error, "x")), c.text) << c.error;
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

} // namespace
