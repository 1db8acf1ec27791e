// SPDX-License-Identifier: MIT
// The main window for Windows, on the Win32 API: four buttons that lead
// through choosing the notes file, accepting or changing the output file,
// converting, and exiting. Every text passes through the wide (UTF-16)
// entry points: file names reach the conversion in UTF-8, whole in any
// script (conversion/platform/wide_names_win32.h); the summary, 8-bit text in the
// system code page, is shown in that code page.
#pragma once

#include "accessibility.h"
#include "window/conversion_run.h"
#include "window/file_choice.h"
#include "window/main_window.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <commdlg.h>

#include <string>

// The calls through which the window meets the user outside its own area:
// the two common file dialogs and the message box. The program passes them
// straight to the system; the tests answer them.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual BOOL OpenFileName(OPENFILENAMEW &dialog) { return GetOpenFileNameW(&dialog); }
    virtual BOOL SaveFileName(OPENFILENAMEW &dialog) { return GetSaveFileNameW(&dialog); }
    // Why the last dialog ended without a name: 0 when the user cancelled
    // it, else the dialog's failure (one that refuses a name too long for
    // it, for instance).
    virtual DWORD DialogFailure() { return CommDlgExtendedError(); }
    // Not named MessageBox: windows.h makes that name MessageBoxA. `text`
    // and `caption` in UTF-8 (a text that is not is taken in the system
    // code page).
    virtual int ShowBox(HWND owner, const char *text, const char *caption, UINT type);
    // A context menu at the screen point x, y; the command chosen, or 0.
    virtual UINT ShowMenu(HMENU menu, int x, int y, HWND owner) {
        return static_cast<UINT>(
            TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr));
    }
    // Whether the user has high contrast on (the system's colours for
    // everything).
    virtual bool HighContrast() {
        HIGHCONTRASTW contrast{};
        contrast.cbSize = sizeof contrast;
        return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
               (contrast.dwFlags & HCF_HIGHCONTRASTON);
    }
};

// Control identifiers; the buttons' are their WM_COMMAND identifiers.
enum ControlId : int {
    kButton1 = 101,
    kButton2,
    kButton3,
    kButton4,
    kLabel5 = 201,
    kLabel6,
    kLabel7,
    kLabel8,
    kSummaryStatus,
    kCopySummary = 301, // the summary's context menu
};

using quentra::main_window::kApplicationTitle; // the caption of every message box
using quentra::main_window::kFormCaption;
extern const char kFormClassName[];

class TForm1 : public quentra::MainWindowOperations {
  public:
    // Creates the window, hidden, at its place and size; `dpi` scales the
    // layout, which is made for 96 pixels per inch, as far as the screen's
    // work area has room for it: the window is moved in, and drawn
    // smaller, to lie whole inside it.
    TForm1(HINSTANCE instance, Dialogs &dialogs, int dpi = 96);
    ~TForm1() override;
    TForm1(const TForm1 &) = delete;
    TForm1 &operator=(const TForm1 &) = delete;

    HWND Handle() const { return handle_; }
    HWND Button1, Button2, Button3, Button4;
    HWND Label5, Label6, Label7;
    // The summary: read-only text, reached by Tab after Exit.
    HWND Label8;
    // The status that assistive technology is told at the end of a run: a
    // live region without size.
    HWND SummaryStatus;
    // The pixels per inch the layout is drawn at: the screen's, or fewer
    // where the screen has no room for it.
    int LayoutDpi() const { return dpi_; }

    // The keyboard interface of the message loop: Tab, the accelerators,
    // Enter and the space bar on the focused button. True when the message
    // was handled.
    bool DialogMessage(MSG &message);

    void Button1Click(); // choose the notes file
    void Button2Click(); // choose or accept the output file
    void Button3Click(); // convert
    void Button4Click(); // exit
    // Puts the summary on the clipboard (Ctrl+C, or Copy in Label8's menu).
    void CopySummary();

    // Takes a notes file named on the command line as if it had been chosen
    // in the open dialog.
    void OpenNotesFile(const std::string &fileName);

    // The file choice, as the dialogs gave it.
    const quentra::FileChoice &Choice() const { return choice_; }

    // What a conversion run and the file choice ask of the window.
    std::string Caption(quentra::Label label) const override;
    void SetSummary(const std::string &text) override;
    void ShowMessage(const std::string &text) override;
    void MoveFocus(quentra::Button button) override;
    void SetCaption(quentra::Label label, const std::string &text) override;
    void AnnounceStatus(const std::string &text) override;

  private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The summary's own procedure before the system's edit control's: its
    // menu is the window's, and Tab leaves it.
    static LRESULT CALLBACK SummaryProcedure(HWND summary, UINT message, WPARAM wParam, LPARAM lParam);
    // The pixels per inch at which the layout fits the screen's work area,
    // and the frame's place there.
    void FitToScreen(DWORD style, DWORD extendedStyle, POINT &place);
    // The buttons' descriptions for the files Label5 and Label6 show.
    void DescribeButtons();
    // The summary's colours: blue on white, or the system's where the user
    // chose high contrast or colours of their own.
    bool SystemColoursForSummary();
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    HWND CreateControl(const char *className, const char *caption, DWORD style, int id, int left, int top,
                       int width, int height, HFONT font);
    int Scaled(int pixels) const { return MulDiv(pixels, dpi_, 96); }
    void DeleteFonts();
    HFONT MakeFont(const char *face, int pixelHeight, BYTE charset, BYTE pitchAndFamily) const;
    void DroppedFiles(HDROP drop);
    void SummaryMenu(LPARAM screenPoint);
    // The button whose caption marks `key` with "&", in either case.
    HWND AcceleratedButton(wchar_t key) const;
    // Shows a label's caption: whole where it fits, else with the end of
    // the file's name kept in view.
    void ShowCaption(HWND label, const std::string &text);
    // Runs a handler; a failure that escapes it is reported, and the window
    // carries on.
    template <class Handler> void Guarded(Handler handler);
    void ReportFailure(const std::string &text);

    HINSTANCE instance_;
    Dialogs &dialogs_;
    int dpi_;
    HWND handle_ = nullptr;
    HWND focus_ = nullptr; // the control that has the focus while the window is active
    HFONT boldFont_ = nullptr, largeFont_ = nullptr, summaryFont_ = nullptr;
    HBRUSH white_ = nullptr;
    quentra::FileChoice choice_;
    quentra::ConversionRun run_;
    AccessibleAnnotations access_;
    WNDPROC editProcedure_ = nullptr; // the system's, behind SummaryProcedure
    std::string summary_;             // what Label8 shows, as the run gave it
    // What Label5 and Label6 show, in UTF-8, whole: a long name is shown
    // shortened.
    std::string captions_[2];
};

// The message loop of the program: runs until the main window is closed
// and gives back the exit code.
int RunMessageLoop(TForm1 &form);
