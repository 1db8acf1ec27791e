// SPDX-License-Identifier: MIT
#include "unit1.h"

#include "quentra_version.h"

#include "conversion/platform.h"

#include <shellapi.h>

#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

const char kFormCaption[] = "Quentra " QUENTRA_VERSION_MAJOR_MINOR;
const char kApplicationTitle[] = "Quentra";
const char kFormClassName[] = "TForm1";

namespace {

const char kTitleText[] = "Quentra: Convert EpiData notes file into tab-delimited text file";

// A common file dialog's settings, with the buffer for its file name,
// which holds `fileName` to start from; its room is far beyond any path the
// ANSI entry points can return.
struct FileDialog {
    FileDialog(HWND owner, const char *title, const char *filter, const std::string &fileName)
        : name(fileName.size() + 32768, '\0') {
        fileName.copy(name.data(), fileName.size());
        settings.lStructSize = sizeof settings;
        settings.hwndOwner = owner;
        settings.lpstrTitle = title;
        settings.lpstrFilter = filter;
        settings.nFilterIndex = 1;
        settings.lpstrFile = name.data();
        settings.nMaxFile = static_cast<DWORD>(name.size());
    }
    FileDialog(const FileDialog &) = delete;
    FileDialog &operator=(const FileDialog &) = delete;

    // The name the dialog was confirmed with, or nullopt when cancelled.
    std::optional<std::string> Result(BOOL confirmed) const {
        return confirmed ? std::optional<std::string>(name.data()) : std::nullopt;
    }

    std::vector<char> name;
    OPENFILENAMEA settings{};
};

// A text of the conversion as a control shows it: a NUL byte would end the
// text there, so it is shown as a space.
std::string Displayed(std::string text) {
    for (char &c : text)
        if (c == '\0')
            c = ' ';
    return text;
}

// A letter in upper case, by the rules of the system's code page.
char UpperCase(char letter) {
    // CharUpperA takes a single character in the low word of the pointer.
    auto single = static_cast<UINT_PTR>(static_cast<unsigned char>(letter));
    return static_cast<char>(reinterpret_cast<UINT_PTR>(CharUpperA(reinterpret_cast<LPSTR>(single))));
}

} // namespace

TForm1::TForm1(HINSTANCE instance, Dialogs &dialogs, int dpi)
    : instance_(instance), dialogs_(dialogs), dpi_(dpi) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (!GetClassInfoExA(instance, kFormClassName, &windowClass)) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
        windowClass.hIconSm =
            static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(1), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kFormClassName;
        RegisterClassExA(&windowClass);
    }

    // The family tells the font mapper what to take where a face is
    // missing (under Wine, for instance).
    boldFont_ = MakeFont("MS Sans Serif", 11, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS);
    largeFont_ = MakeFont("MS Sans Serif", 13, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS);
    summaryFont_ = MakeFont("Courier New", 11, ANSI_CHARSET, FIXED_PITCH | FF_MODERN);
    white_ = CreateSolidBrush(RGB(255, 255, 255));

    // The layout gives the client area; the frame goes around it, its
    // corner at 135, 168.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const DWORD extendedStyle = WS_EX_ACCEPTFILES;
    RECT frame{0, 0, Scaled(792), Scaled(369)};
    AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
    handle_ =
        CreateWindowExA(extendedStyle, kFormClassName, kFormCaption, style, 135, 168,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (!handle_) {
        const DWORD error = GetLastError();
        DeleteFonts();
        throw std::runtime_error("The main window cannot be created (" + std::to_string(error) + ")");
    }
    CreateControls();
    DragAcceptFiles(handle_, TRUE);
    MoveFocus(quentra::Button::Button1);
}

TForm1::~TForm1() {
    if (handle_)
        DestroyWindow(handle_);
    DeleteFonts();
}

void TForm1::DeleteFonts() {
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(boldFont_), static_cast<HGDIOBJ>(largeFont_),
                           static_cast<HGDIOBJ>(summaryFont_), static_cast<HGDIOBJ>(white_)})
        if (object)
            DeleteObject(object);
    boldFont_ = largeFont_ = summaryFont_ = nullptr;
    white_ = nullptr;
}

HFONT TForm1::MakeFont(const char *face, int pixelHeight, BYTE charset, BYTE pitchAndFamily) const {
    // A negative height is the character height without the internal
    // leading: 11 pixels is 8 points at 96 pixels per inch.
    return CreateFontA(-Scaled(pixelHeight), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, charset,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitchAndFamily, face);
}

HWND TForm1::CreateControl(const char *className, const char *caption, DWORD style, int id, int left, int top,
                           int width, int height, HFONT font) {
    HWND control = CreateWindowExA(0, className, caption, WS_CHILD | WS_VISIBLE | style, Scaled(left),
                                   Scaled(top), Scaled(width), Scaled(height), handle_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void TForm1::CreateControls() {
    // Created in the order of the stored layout; the buttons' order is
    // the tab order. Labels show plain text: no "&" accelerators.
    const DWORD label = SS_LEFT | SS_NOPREFIX;
    const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
    Label7 = CreateControl("STATIC", kTitleText, SS_LEFTNOWORDWRAP | SS_NOPREFIX, kLabel7, 182, 22, 435, 16,
                           largeFont_);
    Button1 = CreateControl("BUTTON", "EpiData &notes file", button, kButton1, 23, 60, 116, 26, boldFont_);
    Label5 = CreateControl("STATIC", "", label, kLabel5, 145, 66, 621, 26, boldFont_);
    Button2 = CreateControl("BUTTON", "&Output file", button, kButton2, 23, 105, 116, 26, boldFont_);
    Label6 = CreateControl("STATIC", "", label, kLabel6, 145, 111, 621, 26, boldFont_);
    Label8 = CreateControl("STATIC", "", label, kLabel8, 23, 150, 745, 146, summaryFont_);
    Button3 = CreateControl("BUTTON", "&Start conversion", button, kButton3, 23, 315, 146, 35, largeFont_);
    Button4 = CreateControl("BUTTON", "&Exit", button, kButton4, 190, 315, 101, 35, largeFont_);

    // The title's size follows its text.
    HDC dc = GetDC(Label7);
    HGDIOBJ previous = SelectObject(dc, largeFont_);
    RECT text{0, 0, 0, 0};
    DrawTextA(dc, kTitleText, -1, &text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(Label7, dc);
    SetWindowPos(Label7, nullptr, 0, 0, text.right, text.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK TForm1::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTA *>(lParam);
        auto *form = static_cast<TForm1 *>(create->lpCreateParams);
        form->handle_ = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto *form = reinterpret_cast<TForm1 *>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        form->handle_ = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return form->Handle(message, wParam, lParam);
}

LRESULT TForm1::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case kButton1:
                Guarded([this] { Button1Click(); });
                return 0;
            case kButton2:
                Guarded([this] { Button2Click(); });
                return 0;
            case kButton3:
                Guarded([this] { Button3Click(); });
                return 0;
            case kButton4:
                Guarded([this] { Button4Click(); });
                return 0;
            }
        }
        break;
    case DM_GETDEFID: {
        // Enter presses the focused button; no button is the window's
        // default.
        HWND focused = GetFocus();
        if (focused == Button1 || focused == Button2 || focused == Button3 || focused == Button4)
            return MAKELRESULT(GetDlgCtrlID(focused), DC_HASDEFID);
        return 0;
    }
    case WM_ACTIVATE:
        // The focus is the window's own again when it is reactivated.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focused = GetFocus();
            if (focused && IsChild(handle_, focused))
                focus_ = focused;
        }
        break;
    case WM_SETFOCUS:
        if (focus_ && IsWindow(focus_))
            SetFocus(focus_);
        return 0;
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        if (reinterpret_cast<HWND>(lParam) == Label8) {
            SetTextColor(dc, RGB(0, 0, 255));
            SetBkColor(dc, RGB(255, 255, 255));
            return reinterpret_cast<LRESULT>(white_);
        }
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DROPFILES:
        Guarded([this, wParam] { DroppedFiles(reinterpret_cast<HDROP>(wParam)); });
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(handle_, message, wParam, lParam);
}

HWND TForm1::AcceleratedButton(char key) const {
    for (HWND button : {Button1, Button2, Button3, Button4}) {
        char caption[64];
        GetWindowTextA(button, caption, sizeof caption);
        const char *marked = std::strchr(caption, '&');
        if (marked && marked[1] && UpperCase(marked[1]) == UpperCase(key))
            return button;
    }
    return nullptr;
}

bool TForm1::DialogMessage(MSG &message) {
    if (!handle_)
        return false;
    // The marked letter presses its button where the focus is, and moves no
    // focus of its own: a dialog and a choice left unchanged leave the
    // focus where it was.
    if ((message.message == WM_SYSCHAR || message.message == WM_CHAR) &&
        (message.hwnd == handle_ || IsChild(handle_, message.hwnd)) && IsWindowEnabled(handle_)) {
        if (HWND button = AcceleratedButton(static_cast<char>(message.wParam))) {
            SendMessageA(handle_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
            return true;
        }
    }
    return IsDialogMessageA(handle_, &message);
}

template <class Handler> void TForm1::Guarded(Handler handler) {
    // Nothing may leave a window procedure: the failure is reported here,
    // as the message loop of the platform the program was drawn for does.
    try {
        handler();
    } catch (const std::bad_alloc &) {
        ReportFailure("Out of memory.");
    } catch (const std::exception &failure) {
        ReportFailure(quentra::FailureReportText(failure.what()));
    }
}

void TForm1::Button1Click() {
    // The last choice is offered again.
    FileDialog open(handle_, "read EpiData .not file", "EpiData .not file\0*.not*\0all files\0*.*\0",
                    choice_.NotesFileName());
    // A name that does not exist is taken too: the conversion reports it.
    open.settings.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    choice_.TakeNotesFile(*this, open.Result(dialogs_.OpenFileName(open.settings)));
}

void TForm1::Button2Click() {
    if (!choice_.MayChooseOutputFile(*this))
        return;
    FileDialog save(handle_, "output file", "tab-delimited text\0*.txt\0", choice_.OutputFileName());
    save.settings.lpstrInitialDir = choice_.NotesFolder().empty() ? nullptr : choice_.NotesFolder().c_str();
    save.settings.lpstrDefExt = "txt";
    save.settings.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    choice_.TakeOutputFile(*this, save.Result(dialogs_.SaveFileName(save.settings)));
}

void TForm1::Button3Click() { run_.Run(*this, choice_.NotesFileName(), choice_.OutputFileName()); }

void TForm1::Button4Click() { SendMessageA(handle_, WM_CLOSE, 0, 0); }

void TForm1::OpenNotesFile(const std::string &fileName) {
    Guarded([this, &fileName] { choice_.TakeNotesFile(*this, quentra::platform::FullPathName(fileName)); });
}

void TForm1::DroppedFiles(HDROP drop) {
    std::vector<std::string> names;
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::string name(DragQueryFileA(drop, i, nullptr, 0), '\0');
        DragQueryFileA(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
        names.push_back(name);
    }
    DragFinish(drop);
    if (std::optional<std::string> notes = quentra::DroppedNotesFile(names))
        choice_.TakeNotesFile(*this, notes);
}

std::string TForm1::Caption(quentra::Label label) const {
    HWND control = label == quentra::Label::Label5 ? Label5 : Label6;
    std::string text(GetWindowTextLengthA(control), '\0');
    text.resize(GetWindowTextA(control, text.data(), static_cast<int>(text.size() + 1)));
    return text;
}

void TForm1::SetCaption(quentra::Label label, const std::string &text) {
    SetWindowTextA(label == quentra::Label::Label5 ? Label5 : Label6, text.c_str());
}

void TForm1::SetSummary(const std::string &text) {
    SetWindowTextA(Label8, Displayed(text).c_str());
    UpdateWindow(Label8); // on screen before the output file is written
}

void TForm1::ShowMessage(const std::string &text) {
    dialogs_.ShowBox(handle_, Displayed(text).c_str(), kApplicationTitle, MB_OK);
}

void TForm1::ReportFailure(const std::string &text) {
    dialogs_.ShowBox(handle_, Displayed(text).c_str(), kApplicationTitle, MB_OK | MB_ICONSTOP);
}

void TForm1::MoveFocus(quentra::Button button) {
    switch (button) {
    case quentra::Button::Button1:
        focus_ = Button1;
        break;
    case quentra::Button::Button2:
        focus_ = Button2;
        break;
    case quentra::Button::Button3:
        focus_ = Button3;
        break;
    case quentra::Button::Button4:
        focus_ = Button4;
        break;
    }
    SetFocus(focus_);
}

int RunMessageLoop(TForm1 &form) {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!form.DialogMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
