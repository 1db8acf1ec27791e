// Quentra for Windows: converts EpiData notes files into tab-delimited text
// files, in a window of the system's own controls.

#include "unit1.h"

#include "conversion/platform.h"

#include <commctrl.h>

#include <exception>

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
    try {
        TForm1 Form1(instance, dialogs, dpi);
        ShowWindow(Form1.Handle(), show);
        UpdateWindow(Form1.Handle());
        RunMessageLoop(Form1);
    } catch (const std::exception &failure) {
        // Only the window's creation can fail here; the handlers report
        // their own failures and carry on.
        dialogs.ShowBox(nullptr, quentra::FailureReportText(failure.what()).c_str(), kApplicationTitle,
                        MB_OK | MB_ICONSTOP);
    }
    return 0;
}
