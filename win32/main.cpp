// SPDX-License-Identifier: MIT
// Quentra for Windows: converts EpiData notes files into tab-delimited text
// files, in a window of the system's own controls.

#include "quentra_version.h"
#include "unit1.h"

#include "conversion/platform/failures.h"
#include "conversion/platform/wide_names_win32.h"
#include "window/main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <string>
#include <vector>

namespace {

// The arguments in UTF-8, from the system's UTF-16 command line, as
// Explorer's "Open with" passes a notes file: the C library's own, in the
// ANSI code page, would have a letter it lacks as a look-alike, and name
// another file.
std::vector<std::string> Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(quentra::platform::NameFromWide(wide[i], std::wcslen(wide[i])));
    LocalFree(wide);
    return arguments;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    // The visual style of the buttons (the manifest asks for common
    // controls 6).
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The manifest declares the program aware of the screen's resolution,
    // so the layout, made for 96 pixels per inch, is scaled here.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    Dialogs dialogs;
    // A window program has no console to answer on, so help and usage
    // errors are boxes.
    const std::vector<std::string> arguments = Arguments();
    const char *notesFile = nullptr;
    for (const std::string &each : arguments) {
        const char *argument = each.c_str();
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "/?") == 0) {
            dialogs.ShowBox(nullptr, quentra::main_window::kUsage, kApplicationTitle, MB_OK);
            return 0;
        }
        if (std::strcmp(argument, "--version") == 0) {
            dialogs.ShowBox(nullptr, quentra::main_window::kVersionText, kApplicationTitle, MB_OK);
            return 0;
        }
        // A usage error says what is wrong ahead of the help.
        std::string problem;
        if (argument[0] == '\0')
            problem = quentra::main_window::kEmptyNotesFileName;
        else if (argument[0] == '-' && argument[1] != '\0')
            problem = quentra::main_window::UnknownOptionProblem(argument);
        else if (notesFile)
            problem = quentra::main_window::SecondNotesFileProblem(argument);
        if (!problem.empty()) {
            const std::string text =
                quentra::main_window::kUsageErrorStart + problem + "\r\r" + quentra::main_window::kUsage;
            dialogs.ShowBox(nullptr, text.c_str(), kApplicationTitle, MB_OK | MB_ICONSTOP);
            return 2;
        }
        notesFile = argument;
    }

    try {
        TForm1 Form1(instance, dialogs, dpi);
        ShowWindow(Form1.Handle(), show);
        UpdateWindow(Form1.Handle());
        if (notesFile)
            Form1.OpenNotesFile(notesFile);
        RunMessageLoop(Form1);
    } catch (const std::exception &failure) {
        // Only the window's creation can fail here; the handlers report
        // their own failures and carry on.
        dialogs.ShowBox(nullptr, quentra::FailureReportText(failure.what()).c_str(), kApplicationTitle,
                        MB_OK | MB_ICONSTOP);
    }
    return 0;
}
