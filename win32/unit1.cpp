// SPDX-License-Identifier: MIT
#include "unit1.h"

#include "quentra_version.h"

#include "conversion/platform.h"

#include <dlgs.h>
#include <shellapi.h>
#include <windowsx.h>

#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

const char kFormClassName[] = "TForm1";

namespace main_window = quentra::main_window;

namespace {

// A filter of the common dialogs: "name\0pattern\0" for each entry, and a
// NUL at its end.
template <class Entries> std::string DialogFilter(const Entries &entries) {
    std::string filter;
    for (const auto &entry : entries) {
        filter += entry.name;
        filter += '\0';
        filter += entry.pattern;
        filter += '\0';
    }
    return filter + '\0';
}

// The hook of the save dialog. Choosing another type swaps the extension
// of the name in the dialog for the entry's, and makes it the default
// extension for a name typed without one; Wine's dialog does neither.
UINT_PTR CALLBACK SaveDialogHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY)
        return 0;
    const auto *notice = reinterpret_cast<const OFNOTIFYA *>(lParam);
    if (notice->hdr.code != CDN_TYPECHANGE)
        return 0;
    const DWORD index = notice->lpOFN->nFilterIndex;
    if (index < 1 || index > main_window::kSaveFilter.size())
        return 0;
    const main_window::SaveEntry &entry = main_window::kSaveFilter[index - 1];
    HWND dialog = GetParent(hook);
    CommDlg_OpenSave_SetDefExt(dialog, entry.extension);
    const LRESULT length = CommDlg_OpenSave_GetSpec(dialog, nullptr, 0);
    if (length <= 0)
        return 0;
    std::string name(static_cast<std::size_t>(length), '\0');
    CommDlg_OpenSave_GetSpec(dialog, name.data(), static_cast<int>(length));
    name.resize(std::strlen(name.c_str()));
    const std::string swapped = main_window::SwapExtension(name, entry.format);
    if (swapped != name) {
        // The name field: a combo box in the newer layout, an edit field in
        // the older one.
        CommDlg_OpenSave_SetControlText(dialog, cmb13, swapped.c_str());
        CommDlg_OpenSave_SetControlText(dialog, edt1, swapped.c_str());
    }
    return 0;
}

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
    // The layout has three fonts: the sans serif at 11 and 13 pixels, and
    // Courier New at 11 for the summary.
    boldFont_ = MakeFont(main_window::kSansSerifFace, 11, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS);
    largeFont_ = MakeFont(main_window::kSansSerifFace, 13, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS);
    summaryFont_ = MakeFont(main_window::kCourierNewFace, 11, ANSI_CHARSET, FIXED_PITCH | FF_MODERN);
    white_ = CreateSolidBrush(RGB(255, 255, 255));

    // The layout gives the client area; the frame goes around it, its
    // corner at 135, 168.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    const DWORD extendedStyle = WS_EX_ACCEPTFILES;
    RECT frame{0, 0, Scaled(main_window::kClientWidth), Scaled(main_window::kClientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
    handle_ = CreateWindowExA(extendedStyle, kFormClassName, kFormCaption, style, main_window::kLeft,
                              main_window::kTop, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                              nullptr, instance, this);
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
    struct Made {
        const char *name;
        HWND *control;
        int id;
        DWORD style;
    };
    const Made made[] = {
        {"Label7", &Label7, kLabel7, SS_LEFTNOWORDWRAP | SS_NOPREFIX},
        {"Button1", &Button1, kButton1, button},
        {"Label5", &Label5, kLabel5, label},
        {"Button2", &Button2, kButton2, button},
        {"Label6", &Label6, kLabel6, label},
        {"Label8", &Label8, kLabel8, label},
        {"Button3", &Button3, kButton3, button},
        {"Button4", &Button4, kButton4, button},
    };
    for (const main_window::Control &layout : main_window::kControls) {
        for (const Made &m : made) {
            if (std::strcmp(m.name, layout.name) != 0)
                continue;
            HFONT font = layout.face == main_window::Face::CourierNew ? summaryFont_
                         : layout.fontHeight == 13                    ? largeFont_
                                                                      : boldFont_;
            *m.control = CreateControl(layout.kind == main_window::ControlKind::Button ? "BUTTON" : "STATIC",
                                       layout.caption, m.style, m.id, layout.left, layout.top, layout.width,
                                       layout.height, font);
        }
    }

    // The title's size follows its text.
    HDC dc = GetDC(Label7);
    HGDIOBJ previous = SelectObject(dc, largeFont_);
    RECT text{0, 0, 0, 0};
    DrawTextA(dc, main_window::TitleText(), -1, &text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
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
    case WM_CONTEXTMENU:
        Guarded([this, lParam] { SummaryMenu(lParam); });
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
    if (std::optional<std::string> failure = main_window::FailureOf(handler))
        ReportFailure(*failure);
}

void TForm1::Button1Click() {
    // The last choice is offered again.
    const std::string filter = DialogFilter(main_window::kOpenFilter);
    FileDialog open(handle_, main_window::kOpenDialogTitle, filter.c_str(), choice_.NotesFileName());
    // A name that does not exist is taken too: the conversion reports it.
    open.settings.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    choice_.TakeNotesFile(*this, open.Result(dialogs_.OpenFileName(open.settings)));
}

void TForm1::Button2Click() {
    if (!choice_.MayChooseOutputFile(*this))
        return;
    const std::string filter = DialogFilter(main_window::kSaveFilter);
    FileDialog save(handle_, main_window::kSaveDialogTitle, filter.c_str(), choice_.OutputFileName());
    save.settings.lpstrInitialDir = choice_.NotesFolder().empty() ? nullptr : choice_.NotesFolder().c_str();
    // The entry of the current format: the first one for the proposal.
    const main_window::SaveEntry &current = main_window::SaveEntryOf(choice_.OutputFormat());
    save.settings.nFilterIndex = static_cast<DWORD>(main_window::SaveEntryIndex(choice_.OutputFormat()) + 1);
    save.settings.lpstrDefExt = current.extension;
    save.settings.Flags =
        OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER | OFN_ENABLEHOOK;
    save.settings.lpfnHook = SaveDialogHook;
    const BOOL confirmed = dialogs_.SaveFileName(save.settings);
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
    const std::string text = main_window::ClipboardText(Displayed(summary_), "\r\n");
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        std::memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
        GlobalUnlock(memory);
        EmptyClipboard();
        if (!SetClipboardData(CF_TEXT, memory))
            GlobalFree(memory);
    }
    CloseClipboard();
}

void TForm1::SummaryMenu(LPARAM screenPoint) {
    // Only a click on the summary: its label, taking no mouse input of its
    // own, leaves the menu to the window.
    POINT at{GET_X_LPARAM(screenPoint), GET_Y_LPARAM(screenPoint)};
    if (screenPoint == -1)
        return; // the keyboard's menu key: the focus is always on a button
    RECT summary;
    GetWindowRect(Label8, &summary);
    if (!PtInRect(&summary, at))
        return;
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING | (summary_.empty() ? MF_GRAYED : 0), kCopySummary,
                main_window::kCopyCommand);
    const UINT command = dialogs_.ShowMenu(menu, at.x, at.y, handle_);
    DestroyMenu(menu);
    if (command == kCopySummary)
        CopySummary();
}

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
    summary_ = text;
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
