// SPDX-License-Identifier: MIT
// Quentra for Windows: converts EpiData notes files into tab-delimited text
// files, in a window of the system's own controls.

#include "quentra_version.h"
#include "unit1.h"

#include "conversion/platform.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

const char kUsage[] = "Usage: quentra [NOTESFILE]\r\r"
                      "Converts an EpiData notes file (.not) into a tab-delimited text file.\r"
                      "NOTESFILE is taken as if chosen with the button \"EpiData notes file\".";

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
    // The arguments in the system code page, as Explorer's "Open with"
    // passes a notes file. A window program has no console to answer on, so
    // help and usage errors are boxes.
    const char *notesFile = nullptr;
    for (int i = 1; i < __argc; ++i) {
        const char *argument = __argv[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "/?") == 0) {
            dialogs.ShowBox(nullptr, kUsage, kApplicationTitle, MB_OK);
            return 0;
        }
        if (std::strcmp(argument, "--version") == 0) {
            dialogs.ShowBox(nullptr, "quentra " QUENTRA_VERSION, kApplicationTitle, MB_OK);
            return 0;
        }
        if (notesFile || argument[0] == '\0' || (argument[0] == '-' && argument[1] != '\0')) {
            dialogs.ShowBox(nullptr, kUsage, kApplicationTitle, MB_OK | MB_ICONSTOP);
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
