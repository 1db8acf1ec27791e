// SPDX-License-Identifier: MIT
#include "unit1.h"

#include "quentra_version.h"

#include "conversion/platform/file_names.h"
#include "conversion/platform/wide_names_win32.h"
#include "window/assistive_texts.h"
#include "window/screen_fit.h"

#include <dlgs.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

const char kFormClassName[] = "TForm1";

namespace main_window = quentra::main_window;

namespace {

// 8-bit text in the system code page (the summary) as the wide functions
// show it: as the ANSI functions would.
std::wstring FromCodePage(const std::string &text) {
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// A text of ours (a file name, a message, a caption) as the wide functions
// show it: UTF-8, or, where it is not, 8-bit text in the system code page.
std::wstring Shown(const std::string &text) {
    if (quentra::platform::IsWideName(text))
        return quentra::platform::WideName(text);
    return FromCodePage(text);
}

// A text from the wide functions (a name, a caption) in UTF-8.
std::string Utf8(const wchar_t *wide) { return quentra::platform::NameFromWide(wide, std::wcslen(wide)); }

// A filter of the common dialogs: "name\0pattern\0" for each entry, and a
// NUL at its end.
template <class Entries> std::wstring DialogFilter(const Entries &entries) {
    std::wstring filter;
    for (const auto &entry : entries) {
        filter += Shown(entry.name);
        filter += L'\0';
        filter += Shown(entry.pattern);
        filter += L'\0';
    }
    return filter + L'\0';
}

// The hook of the save dialog. Choosing another type swaps the extension
// of the name in the dialog for the entry's, and makes it the default
// extension for a name typed without one; Wine's dialog does neither.
UINT_PTR CALLBACK SaveDialogHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY)
        return 0;
    const auto *notice = reinterpret_cast<const OFNOTIFYW *>(lParam);
    if (notice->hdr.code != CDN_TYPECHANGE)
        return 0;
    const DWORD index = notice->lpOFN->nFilterIndex;
    if (index < 1 || index > main_window::kSaveFilter.size())
        return 0;
    const main_window::SaveEntry &entry = main_window::kSaveFilter[index - 1];
    HWND dialog = GetParent(hook);
    // The wide messages: the macros of commdlg.h send the ANSI ones.
    const std::wstring extension = Shown(entry.extension);
    SendMessageW(dialog, CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(extension.c_str()));
    const LRESULT length = SendMessageW(dialog, CDM_GETSPEC, 0, 0);
    if (length <= 0)
        return 0;
    std::wstring wideName(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(dialog, CDM_GETSPEC, static_cast<WPARAM>(wideName.size()),
                 reinterpret_cast<LPARAM>(wideName.data()));
    const std::string name = Utf8(wideName.c_str());
    const std::string swapped = main_window::SwapExtension(name, entry.format);
    if (swapped != name) {
        // The name field: a combo box in the newer layout, an edit field in
        // the older one.
        const std::wstring wideSwapped = Shown(swapped);
        SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(wideSwapped.c_str()));
        SendMessageW(dialog, CDM_SETCONTROLTEXT, edt1, reinterpret_cast<LPARAM>(wideSwapped.c_str()));
    }
    return 0;
}

// A common file dialog's settings, with the buffer for its file name,
// which holds `fileName` to start from; its room is that of the longest
// path the system has (32767 UTF-16 units).
struct FileDialog {
    FileDialog(HWND owner, const char *dialogTitle, std::wstring dialogFilter, const std::string &fileName)
        : title(Shown(dialogTitle)), filter(std::move(dialogFilter)) {
        const std::wstring wide = Shown(fileName);
        name.assign(wide.size() + 32768, L'\0');
        wide.copy(name.data(), wide.size());
        settings.lStructSize = sizeof settings;
        settings.hwndOwner = owner;
        settings.lpstrTitle = title.c_str();
        settings.lpstrFilter = filter.c_str();
        settings.nFilterIndex = 1;
        settings.lpstrFile = name.data();
        settings.nMaxFile = static_cast<DWORD>(name.size());
    }
    FileDialog(const FileDialog &) = delete;
    FileDialog &operator=(const FileDialog &) = delete;

    // The name the dialog was confirmed with, or nullopt when cancelled.
    std::optional<std::string> Result(BOOL confirmed) const {
        return confirmed ? std::optional<std::string>(Utf8(name.data())) : std::nullopt;
    }

    std::wstring title;
    std::wstring filter;
    std::wstring initialDir;
    std::wstring defaultExtension;
    std::vector<wchar_t> name;
    OPENFILENAMEW settings{};
};

// A text of the conversion as the window shows it. The Qt window shows the
// library's formats::DisplayText; this one keeps the bytes for the wide
// functions to read in the system code page (see Shown and FromCodePage),
// as the data-entry program wrote them, and only shows a NUL byte, which
// would end the text there, as a space.
std::string DisplayText(std::string text) {
    for (char &c : text)
        if (c == '\0')
            c = ' ';
    return text;
}

// A letter in upper case, by the system's rules.
wchar_t UpperCase(wchar_t letter) {
    // CharUpperW takes a single character in the low word of the pointer.
    auto single = static_cast<UINT_PTR>(letter);
    return static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(single))));
}

} // namespace

int Dialogs::ShowBox(HWND owner, const char *text, const char *caption, UINT type) {
    return ::MessageBoxW(owner, Shown(text).c_str(), Shown(caption).c_str(), type);
}

TForm1::TForm1(HINSTANCE instance, Dialogs &dialogs, int dpi)
    : instance_(instance), dialogs_(dialogs), dpi_(dpi) {
    const std::wstring className = Shown(kFormClassName);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    if (!GetClassInfoExW(instance, className.c_str(), &windowClass)) {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        windowClass.hIconSm =
            static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = className.c_str();
        RegisterClassExW(&windowClass);
    }

    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const DWORD extendedStyle = WS_EX_ACCEPTFILES;
    POINT place{main_window::kLeft, main_window::kTop};
    FitToScreen(style, extendedStyle, place);

    // The family tells the font mapper what to take where a face is
    // missing (under Wine, for instance).
    // The layout has three fonts: the sans serif at 11 and 13 pixels, and
    // Courier New at 11 for the summary.
    boldFont_ = MakeFont(main_window::kSansSerifFace, 11, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS);
    largeFont_ = MakeFont(main_window::kSansSerifFace, 13, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS);
    summaryFont_ = MakeFont(main_window::kCourierNewFace, 11, ANSI_CHARSET, FIXED_PITCH | FF_MODERN);
    white_ = CreateSolidBrush(RGB(255, 255, 255));

    // The layout gives the client area; the frame goes around it, its
    // corner at 135, 168 where the screen has room for it there.
    RECT frame{0, 0, Scaled(main_window::kClientWidth), Scaled(main_window::kClientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
    handle_ = CreateWindowExW(extendedStyle, className.c_str(), Shown(kFormCaption).c_str(), style, place.x,
                              place.y, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              instance, this);
    if (!handle_) {
        const DWORD error = GetLastError();
        DeleteFonts();
        throw std::runtime_error(main_window::WindowNotCreatedMessage(error));
    }
    CreateControls();
    DragAcceptFiles(handle_, TRUE);
    MoveFocus(quentra::Button::Button1);
}

void TForm1::FitToScreen(DWORD style, DWORD extendedStyle, POINT &place) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    const POINT corner{main_window::kLeft, main_window::kTop};
    if (!GetMonitorInfoW(MonitorFromPoint(corner, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return;
    const RECT &work = monitor.rcWork;
    const main_window::ScreenArea area{work.left, work.top, work.right - work.left, work.bottom - work.top};
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
    // Fewer pixels per inch until the layout fits: the sizes are rounded
    // at each, so the fit is taken again at the one chosen.
    for (int round = 0; round < 4; ++round) {
        const main_window::WindowFit fit = main_window::FitWindow(
            area, Scaled(main_window::kClientWidth), Scaled(main_window::kClientHeight),
            frame.right - frame.left, frame.bottom - frame.top, main_window::kLeft, main_window::kTop);
        place = {fit.left, fit.top};
        if (fit.scale >= 1000 || dpi_ <= 24)
            break;
        dpi_ = std::max(24, dpi_ * fit.scale / 1000);
    }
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
    return CreateFontW(-Scaled(pixelHeight), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, charset,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitchAndFamily,
                       Shown(face).c_str());
}

HWND TForm1::CreateControl(const char *className, const char *caption, DWORD style, int id, int left, int top,
                           int width, int height, HFONT font) {
    HWND control =
        CreateWindowExW(0, Shown(className).c_str(), Shown(caption).c_str(), WS_CHILD | WS_VISIBLE | style,
                        Scaled(left), Scaled(top), Scaled(width), Scaled(height), handle_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

void TForm1::CreateControls() {
    // Created in the order of the stored layout; the buttons' order is
    // the tab order. Labels show plain text: no "&" accelerators.
    const DWORD label = SS_LEFT | SS_NOPREFIX;
    const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
    // The summary is read-only text: the keyboard reaches it, and a
    // screen reader reads it line by line.
    const DWORD summary = ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_TABSTOP;
    struct Made {
        const char *name;
        HWND *control;
        int id;
        const char *className;
        DWORD style;
    };
    const Made made[] = {
        {"Label7", &Label7, kLabel7, "STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX},
        {"Button1", &Button1, kButton1, "BUTTON", button},
        {"Label5", &Label5, kLabel5, "STATIC", label},
        {"Button2", &Button2, kButton2, "BUTTON", button},
        {"Label6", &Label6, kLabel6, "STATIC", label},
        {"Label8", &Label8, kLabel8, "EDIT", summary},
        {"Button3", &Button3, kButton3, "BUTTON", button},
        {"Button4", &Button4, kButton4, "BUTTON", button},
    };
    for (const main_window::Control &layout : main_window::kControls) {
        for (const Made &m : made) {
            if (std::strcmp(m.name, layout.name) != 0)
                continue;
            HFONT font = layout.face == main_window::Face::CourierNew ? summaryFont_
                         : layout.fontHeight == 13                    ? largeFont_
                                                                      : boldFont_;
            *m.control = CreateControl(m.className, layout.caption, m.style, m.id, layout.left, layout.top,
                                       layout.width, layout.height, font);
        }
    }

    // The title's size follows its text.
    HDC dc = GetDC(Label7);
    HGDIOBJ previous = SelectObject(dc, largeFont_);
    RECT text{0, 0, 0, 0};
    DrawTextW(dc, Shown(main_window::TitleText()).c_str(), -1, &text,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(Label7, dc);
    SetWindowPos(Label7, nullptr, 0, 0, text.right, text.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // The tab order follows the controls' order: the summary goes after
    // Exit. Its menu and its keys are the window's (SummaryProcedure).
    SetWindowPos(Label8, Button4, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    editProcedure_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(Label8, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SummaryProcedure)));
    access_.SetName(Label8, Shown(main_window::kSummaryName));
    access_.SetDescription(Label8, Shown(main_window::kSummaryDescription));
    // The status: no size, last in the order, no tab stop.
    SummaryStatus =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 0, 0, 0, handle_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kSummaryStatus)), instance_, nullptr);
    access_.MakeLiveRegion(SummaryStatus);
}

LRESULT CALLBACK TForm1::SummaryProcedure(HWND summary, UINT message, WPARAM wParam, LPARAM lParam) {
    auto *form = reinterpret_cast<TForm1 *>(GetWindowLongPtrW(GetParent(summary), GWLP_USERDATA));
    if (!form || !form->editProcedure_)
        return DefWindowProcW(summary, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE:
        // Arrows for reading; Tab, Enter and Esc stay the window's keys.
        // Reached by Tab, the text is not selected: the caret stays, at
        // the start the first time, for reading on line by line.
        return CallWindowProcW(form->editProcedure_, summary, message, wParam, lParam) &
               ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_HASSETSEL);
    case WM_CONTEXTMENU:
        // Not the edit control's own menu (Undo, Cut, Paste...): the
        // window's, with Copy alone.
        return SendMessageW(form->handle_, WM_CONTEXTMENU, wParam, lParam);
    case WM_NCDESTROY: {
        const WNDPROC system = form->editProcedure_;
        SetWindowLongPtrW(summary, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(system));
        form->editProcedure_ = nullptr;
        return CallWindowProcW(system, summary, message, wParam, lParam);
    }
    }
    return CallWindowProcW(form->editProcedure_, summary, message, wParam, lParam);
}

LRESULT CALLBACK TForm1::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lParam);
        auto *form = static_cast<TForm1 *>(create->lpCreateParams);
        form->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto *form = reinterpret_cast<TForm1 *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->handle_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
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
            if (SystemColoursForSummary()) {
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                SetBkColor(dc, GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            }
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
    case WM_CONTEXTMENU:
        Guarded([this, lParam] { SummaryMenu(lParam); });
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // High contrast, or other colours: drawn again in them.
        InvalidateRect(handle_, nullptr, TRUE);
        break;
    case WM_DESTROY:
        for (HWND annotated : {Button1, Button2, Button3, Label8, SummaryStatus})
            access_.Clear(annotated);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

HWND TForm1::AcceleratedButton(wchar_t key) const {
    for (HWND button : {Button1, Button2, Button3, Button4}) {
        wchar_t caption[64];
        GetWindowTextW(button, caption, 64);
        const wchar_t *marked = std::wcschr(caption, L'&');
        if (marked && marked[1] && UpperCase(marked[1]) == UpperCase(key))
            return button;
    }
    return nullptr;
}

bool TForm1::DialogMessage(MSG &message) {
    if (!handle_)
        return false;
    const bool ours = message.hwnd == handle_ || IsChild(handle_, message.hwnd);
    // Ctrl+C (translated to the character 3) copies the summary wherever
    // the focus is.
    if (message.message == WM_CHAR && message.wParam == 3 && ours && IsWindowEnabled(handle_)) {
        Guarded([this] { CopySummary(); });
        return true;
    }
    // The marked letter presses its button where the focus is, and moves no
    // focus of its own: a dialog and a choice left unchanged leave the
    // focus where it was.
    // In the summary a letter alone is a key for reading (a screen reader
    // sends them), never a button's: there only Alt with it is.
    const bool letterPresses =
        message.message == WM_SYSCHAR || (message.message == WM_CHAR && message.hwnd != Label8);
    if (letterPresses && (message.hwnd == handle_ || IsChild(handle_, message.hwnd)) &&
        IsWindowEnabled(handle_)) {
        if (HWND button = AcceleratedButton(static_cast<wchar_t>(message.wParam))) {
            SendMessageW(handle_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
            return true;
        }
    }
    return IsDialogMessageW(handle_, &message);
}

template <class Handler> void TForm1::Guarded(Handler handler) {
    // Nothing may leave a window procedure: the failure is reported here,
    // as the message loop of the platform the program was drawn for does.
    if (std::optional<std::string> failure = main_window::FailureOf(handler))
        ReportFailure(*failure);
}

void TForm1::Button1Click() {
    // The last choice is offered again.
    FileDialog open(handle_, main_window::kOpenDialogTitle, DialogFilter(main_window::kOpenFilter),
                    choice_.NotesFileName());
    // A name that does not exist is taken too: the conversion reports it.
    open.settings.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    const BOOL confirmed = dialogs_.OpenFileName(open.settings);
    // A dialog that refuses the name it is opened on (one longer than it
    // takes) changes nothing, as Cancel does, and says so.
    if (!confirmed)
        if (const DWORD failure = dialogs_.DialogFailure())
            ShowMessage(main_window::DialogRefusedMessage(choice_.NotesFileName(), failure,
                                                          main_window::kNotesFileKept));
    choice_.TakeNotesFile(*this, open.Result(confirmed));
}

void TForm1::Button2Click() {
    if (!choice_.MayChooseOutputFile(*this))
        return;
    FileDialog save(handle_, main_window::kSaveDialogTitle, DialogFilter(main_window::kSaveFilter),
                    choice_.OutputFileName());
    save.initialDir = Shown(choice_.NotesFolder());
    save.settings.lpstrInitialDir = save.initialDir.empty() ? nullptr : save.initialDir.c_str();
    // The entry of the current format: the first one for the proposal.
    const main_window::SaveEntry &current = main_window::SaveEntryOf(choice_.OutputFormat());
    save.settings.nFilterIndex = static_cast<DWORD>(main_window::SaveEntryIndex(choice_.OutputFormat()) + 1);
    save.defaultExtension = Shown(current.extension);
    save.settings.lpstrDefExt = save.defaultExtension.c_str();
    save.settings.Flags =
        OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_ENABLEHOOK;
    save.settings.lpfnHook = SaveDialogHook;
    const BOOL confirmed = dialogs_.SaveFileName(save.settings);
    // A dialog that refuses the name it is opened on (one longer than it
    // takes) is taken as Cancel, which accepts the current name, and says
    // so.
    if (!confirmed)
        if (const DWORD failure = dialogs_.DialogFailure())
            ShowMessage(main_window::DialogRefusedMessage(choice_.OutputFileName(), failure,
                                                          main_window::kOutputFileKept));
    const DWORD entry = save.settings.nFilterIndex;
    choice_.TakeOutputFile(*this, save.Result(confirmed),
                           entry >= 1 && entry <= main_window::kSaveFilter.size()
                               ? main_window::kSaveFilter[entry - 1].format
                               : choice_.OutputFormat());
}

void TForm1::Button3Click() {
    run_.Run(*this, choice_.NotesFileName(), choice_.OutputFileName(),
             quentra::OutputOptions{choice_.OutputFormat(), nullptr});
}

void TForm1::CopySummary() {
    if (summary_.empty() || !OpenClipboard(handle_))
        return;
    // 8-bit text in the system code page, with Windows' line breaks.
    const std::string text = main_window::ClipboardText(DisplayText(summary_), "\r\n");
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        std::memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
        GlobalUnlock(memory);
        EmptyClipboard();
        if (!SetClipboardData(CF_TEXT, memory))
            GlobalFree(memory);
    }
    CloseClipboard();
}

bool TForm1::SystemColoursForSummary() {
    // Blue on white is the layout's only where the system's colours for
    // text are the usual black on white.
    return dialogs_.HighContrast() || GetSysColor(COLOR_WINDOW) != RGB(255, 255, 255) ||
           GetSysColor(COLOR_WINDOWTEXT) != RGB(0, 0, 0);
}

void TForm1::SummaryMenu(LPARAM screenPoint) {
    // Only on the summary: a click on it, or the keyboard's (Shift+F10,
    // the menu key; no point) while it has the focus.
    POINT at{GET_X_LPARAM(screenPoint), GET_Y_LPARAM(screenPoint)};
    RECT summary;
    GetWindowRect(Label8, &summary);
    if (at.x == -1 && at.y == -1) {
        if (GetFocus() != Label8)
            return;
        at = {summary.left + Scaled(8), summary.top + Scaled(8)};
    } else if (!PtInRect(&summary, at)) {
        return;
    }
    HMENU menu = CreatePopupMenu();
    // The entry shows its key, as menus do, after a TAB.
    const std::string entry = std::string(main_window::kCopyCommand) + "\t" + main_window::kCopyShortcut;
    AppendMenuW(menu, MF_STRING | (summary_.empty() ? MF_GRAYED : 0), kCopySummary, Shown(entry).c_str());
    const UINT command = dialogs_.ShowMenu(menu, at.x, at.y, handle_);
    DestroyMenu(menu);
    if (command == kCopySummary)
        CopySummary();
}

void TForm1::Button4Click() { SendMessageW(handle_, WM_CLOSE, 0, 0); }

void TForm1::OpenNotesFile(const std::string &fileName) {
    Guarded([this, &fileName] { choice_.TakeNotesFile(*this, quentra::platform::FullPathName(fileName)); });
}

void TForm1::DroppedFiles(HDROP drop) {
    std::vector<std::string> names;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size()));
        names.push_back(Utf8(name.c_str()));
    }
    DragFinish(drop);
    if (std::optional<std::string> notes = quentra::DroppedNotesFile(names))
        choice_.TakeNotesFile(*this, notes);
}

std::string TForm1::Caption(quentra::Label label) const {
    return captions_[label == quentra::Label::Label5 ? 0 : 1];
}

void TForm1::SetCaption(quentra::Label label, const std::string &text) {
    captions_[label == quentra::Label::Label5 ? 0 : 1] = text;
    ShowCaption(label == quentra::Label::Label5 ? Label5 : Label6, text);
    DescribeButtons();
}

void TForm1::DescribeButtons() {
    const std::pair<HWND, quentra::Button> buttons[] = {{Button1, quentra::Button::Button1},
                                                        {Button2, quentra::Button::Button2},
                                                        {Button3, quentra::Button::Button3}};
    for (const auto &[button, which] : buttons)
        access_.SetDescription(button,
                               Shown(main_window::ButtonDescription(which, captions_[0], captions_[1])));
}

void TForm1::AnnounceStatus(const std::string &text) {
    // The live region's name is its text; the change is told once set.
    SetWindowTextW(SummaryStatus, Shown(DisplayText(text)).c_str());
    TellLiveRegionChanged(SummaryStatus);
}

void TForm1::ShowCaption(HWND label, const std::string &text) {
    const std::wstring whole = Shown(text);
    RECT area;
    GetClientRect(label, &area);
    HDC dc = GetDC(label);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    auto width = [dc](const std::wstring &line) {
        SIZE size{0, 0};
        GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
        return size.cx;
    };
    // The longest start of `line` that fits the label's width.
    auto fitting = [&](const std::wstring &line) {
        std::size_t low = 0, high = line.size();
        while (low < high) {
            const std::size_t middle = (low + high + 1) / 2;
            if (width(line.substr(0, middle)) <= area.right)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    };
    std::wstring shown = whole;
    TEXTMETRICW metrics;
    GetTextMetricsW(dc, &metrics);
    const bool twoLines = area.bottom >= 2 * metrics.tmHeight;
    if (twoLines && width(whole) > area.right && whole.find(L' ') == std::wstring::npos) {
        // A path has no spaces for the label to wrap at: it is cut into
        // lines here, the second ending with the file's name. What fits
        // in neither is left out in the middle, marked by "..." (the
        // window's bitmap font has no ellipsis character).
        const std::size_t first = std::max<std::size_t>(fitting(whole), 1);
        std::wstring rest = whole.substr(first);
        if (width(rest) > area.right) {
            std::size_t keep = rest.size();
            while (keep > 1 && width(L"..." + rest.substr(rest.size() - keep)) > area.right)
                --keep;
            rest = L"..." + rest.substr(rest.size() - keep);
        }
        shown = whole.substr(0, first) + L"\r" + rest;
    }
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    SetWindowTextW(label, shown.c_str());
}

void TForm1::SetSummary(const std::string &text) {
    summary_ = text;
    // An edit control breaks lines at CR LF.
    SetWindowTextW(Label8, FromCodePage(main_window::WithLineBreaks(DisplayText(text), "\r\n")).c_str());
    UpdateWindow(Label8); // on screen before the output file is written
}

void TForm1::ShowMessage(const std::string &text) {
    dialogs_.ShowBox(handle_, DisplayText(text).c_str(), kApplicationTitle, MB_OK);
}

void TForm1::ReportFailure(const std::string &text) {
    dialogs_.ShowBox(handle_, DisplayText(text).c_str(), kApplicationTitle, MB_OK | MB_ICONSTOP);
    // A run that failed ends there: its end is told as a run's end is.
    AnnounceStatus(main_window::StatusLine(text));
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
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!form.DialogMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
