// Quentra for Windows: converts EpiData notes files into tab-delimited text
// files, in a window of the system's own controls.

#include "unit1.h"

#include <commctrl.h>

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
    TForm1 Form1(instance, dialogs, dpi);
    ShowWindow(Form1.Handle(), show);
    UpdateWindow(Form1.Handle());
    RunMessageLoop(Form1);
    return 0;
}
