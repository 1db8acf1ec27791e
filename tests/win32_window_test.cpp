// SPDX-License-Identifier: MIT
// The Win32 main window, created for real and driven with the messages a
// user's clicks and keys send; the file dialogs and message boxes are
// answered by a script instead of the system.

#include "unit1.h"

#include "conversion/platform/file_identity.h"
#include "conversion/platform/input_file.h"
#include "conversion/platform/replacing_output_file.h"
#include "conversion/platform/wide_names_win32.h"
#include "test_support.h"

#include <oleacc.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using quentra::test::Fixture;
using quentra::test::ReadFile;
using quentra::test::TempDir;
using quentra::test::WriteFile;

namespace {

// What a file dialog was opened with.
struct DialogSeen {
    bool save = false;
    HWND owner = nullptr;
    std::string title, filter, fileName, initialDir, defaultExtension;
    DWORD filterIndex = 0;
    DWORD flags = 0;
    bool hooked = false;
};

struct BoxSeen {
    HWND owner = nullptr;
    std::string text, caption;
    UINT type = 0;
};

// A text of the wide functions in UTF-8; nothing as "".
std::string U8(const wchar_t *wide) {
    return wide ? quentra::platform::NameFromWide(wide, std::wcslen(wide)) : std::string();
}

// "a\0b\0c\0d\0\0" as "a|b|c|d".
std::string FilterText(const wchar_t *filter) {
    std::string text;
    for (const wchar_t *entry = filter; entry && *entry; entry += std::wcslen(entry) + 1)
        text += (text.empty() ? "" : "|") + U8(entry);
    return text;
}

class ScriptedDialogs : public Dialogs {
  public:
    // The answers of the next file dialogs, in order: a name typed and
    // confirmed, or nullopt for Cancel.
    std::deque<std::optional<std::string>> answers;
    std::vector<DialogSeen> dialogs;
    std::vector<BoxSeen> boxes;
    // The entries (from 1) that the next save dialogs are left on; the one
    // they opened on when none is queued.
    std::deque<DWORD> entries;
    // Thrown from the next file dialog instead of an answer.
    std::function<void()> failure;
    // The context menus shown: their items, and what was picked in them.
    std::vector<std::vector<std::string>> menus;
    bool pickFirstItem = true;
    // What the window is told of the user's high-contrast setting.
    bool highContrast = false;
    bool HighContrast() override { return highContrast; }

    UINT ShowMenu(HMENU menu, int, int, HWND) override {
        std::vector<std::string> items;
        UINT first = 0;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[64] = "";
            GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            items.push_back(text);
            if (i == 0 && !(GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED))
                first = GetMenuItemID(menu, 0);
        }
        menus.push_back(items);
        return pickFirstItem ? first : 0;
    }

    // The failure the next dialog ends with instead of an answer, as a
    // system dialog that refuses the name it was opened on.
    DWORD refusal = 0;
    DWORD lastFailure = 0;

    BOOL OpenFileName(OPENFILENAMEW &dialog) override { return Answer(dialog, false); }
    BOOL SaveFileName(OPENFILENAMEW &dialog) override { return Answer(dialog, true); }
    DWORD DialogFailure() override { return lastFailure; }
    int ShowBox(HWND owner, const char *text, const char *caption, UINT type) override {
        boxes.push_back({owner, text, caption, type});
        return IDOK;
    }

  private:
    BOOL Answer(OPENFILENAMEW &dialog, bool save) {
        DialogSeen seen;
        seen.save = save;
        seen.owner = dialog.hwndOwner;
        seen.title = U8(dialog.lpstrTitle);
        seen.filter = FilterText(dialog.lpstrFilter);
        seen.filterIndex = dialog.nFilterIndex;
        seen.fileName = U8(dialog.lpstrFile);
        seen.initialDir = U8(dialog.lpstrInitialDir);
        seen.defaultExtension = U8(dialog.lpstrDefExt);
        seen.flags = dialog.Flags;
        seen.hooked = dialog.lpfnHook != nullptr;
        dialogs.push_back(seen);
        if (save && !entries.empty()) {
            dialog.nFilterIndex = entries.front();
            entries.pop_front();
        }
        if (failure) {
            auto fail = std::move(failure);
            failure = nullptr;
            fail();
        }
        lastFailure = refusal;
        refusal = 0;
        if (lastFailure != 0)
            return FALSE;
        if (answers.empty()) {
            ADD_FAILURE() << "a file dialog opened that the test did not expect";
            return FALSE;
        }
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        if (!answer)
            return FALSE;
        const std::wstring wide = quentra::platform::WideName(*answer);
        EXPECT_LT(wide.size(), dialog.nMaxFile);
        wide.copy(dialog.lpstrFile, wide.size());
        dialog.lpstrFile[wide.size()] = L'\0';
        return TRUE;
    }
};

// What a window shows, in UTF-8.
std::string Text(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return U8(text.c_str());
}

// The summary of a fixture as Label8, an edit control, holds it: its
// fixture has a line feed for every CR (CR LF in the control), and one at
// its end.
std::string ShownSummary(const std::string &fixture) {
    std::string text = Fixture(fixture + ".summary");
    text.pop_back();
    std::string shown;
    for (char c : text)
        shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return shown;
}

// Delivers the messages waiting for this thread, as the program's loop
// does.
void Pump(TForm1 &form) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam)); // kept for the test to see
            return;
        }
        if (!form.DialogMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

// The exit code of a WM_QUIT waiting in the queue, or -1 when none.
int QuitCode() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message == WM_QUIT)
            return static_cast<int>(message.wParam);
    return -1;
}

class Win32Window : public ::testing::Test {
  protected:
    void SetUp() override { Create(96); }
    void TearDown() override {
        form.reset();
        QuitCode(); // a closed window leaves its WM_QUIT behind
    }
    void Create(int dpi) {
        form.reset();
        form = std::make_unique<TForm1>(GetModuleHandleA(nullptr), dialogs, dpi);
        ShowWindow(form->Handle(), SW_SHOWNORMAL);
        SetForegroundWindow(form->Handle());
        Pump(*form);
    }

    // A path of the system's own form in the test's folder.
    std::string Path(const std::string &name) const { return dir.Path() + "\\" + name; }
    std::string WriteNotes(const std::string &name, const std::string &bytes) const {
        WriteFile(Path(name), bytes);
        return Path(name);
    }

    void Click(HWND button) { SendMessageA(button, BM_CLICK, 0, 0); }
    void ChooseNotes(const std::optional<std::string> &answer) {
        dialogs.answers.push_back(answer);
        Click(form->Button1);
    }
    void ChooseOutput(const std::optional<std::string> &answer) {
        dialogs.answers.push_back(answer);
        Click(form->Button2);
    }
    // A key pressed and released on the focused control, through the loop's
    // keyboard interface.
    void Key(WPARAM key) {
        for (UINT message : {WM_KEYDOWN, WM_KEYUP}) {
            MSG msg{GetFocus(), message, key, message == WM_KEYUP ? 0xC0000001 : 1, 0, {0, 0}};
            if (!form->DialogMessage(msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Pump(*form);
        }
    }
    // Alt and a letter, as the keyboard's translation delivers it.
    void Alt(char letter) {
        MSG msg{GetFocus(), WM_SYSCHAR, static_cast<WPARAM>(letter), 1 << 29, 0, {0, 0}};
        if (!form->DialogMessage(msg))
            DispatchMessageA(&msg);
        Pump(*form);
    }
    void ExpectBox(const std::string &text, UINT type) {
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_EQ(dialogs.boxes[0].text, text);
        EXPECT_EQ(dialogs.boxes[0].caption, "Quentra");
        EXPECT_EQ(dialogs.boxes[0].type, type);
        EXPECT_EQ(dialogs.boxes[0].owner, form->Handle());
        dialogs.boxes.clear();
    }

    TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<TForm1> form;
};

RECT ClientRect(HWND control, HWND parent) {
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

LOGFONTA FontOf(HWND control) {
    LOGFONTA font{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

TEST_F(Win32Window, StartsEmptyWithTheFocusOnTheFirstButton) {
    HWND window = form->Handle();
    EXPECT_EQ(Text(window), "Quentra 1.0");
    char className[64];
    GetClassNameA(window, className, sizeof className);
    EXPECT_STREQ(className, "TForm1");
    RECT client, frame;
    GetClientRect(window, &client);
    GetWindowRect(window, &frame);
    EXPECT_EQ(client.right, 792);
    EXPECT_EQ(client.bottom, 369);
    EXPECT_EQ(frame.left, 135);
    EXPECT_EQ(frame.top, 168);
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    for (LONG_PTR bit : {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX})
        EXPECT_EQ(style & bit, bit);
    EXPECT_TRUE(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    EXPECT_NE(GetClassLongPtrA(window, GCLP_HICON), 0);
    EXPECT_EQ(Text(form->Label5), "");
    EXPECT_EQ(Text(form->Label6), "");
    EXPECT_EQ(Text(form->Label8), "");
    EXPECT_EQ(GetFocus(), form->Button1);
}

TEST_F(Win32Window, ControlsFollowTheLayout) {
    struct Row {
        HWND control;
        RECT rect; // left, top, right, bottom
        const char *caption;
        int fontHeight;
        const char *face;
    };
    // The shared layout (its values are checked in the library's tests).
    std::vector<Row> rows;
    for (const quentra::main_window::Control &c : quentra::main_window::kControls) {
        const std::string name = c.name;
        if (name == "Label7")
            continue; // as wide as its text: below
        HWND control = name == "Button1"   ? form->Button1
                       : name == "Button2" ? form->Button2
                       : name == "Button3" ? form->Button3
                       : name == "Button4" ? form->Button4
                       : name == "Label5"  ? form->Label5
                       : name == "Label6"  ? form->Label6
                                           : form->Label8;
        rows.push_back({control,
                        {c.left, c.top, c.left + c.width, c.top + c.height},
                        c.caption,
                        c.fontHeight,
                        c.face == quentra::main_window::Face::CourierNew ? "Courier New" : "MS Sans Serif"});
    }
    ASSERT_EQ(rows.size(), 7u);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.caption);
        RECT rect = ClientRect(row.control, form->Handle());
        EXPECT_EQ(rect.left, row.rect.left);
        EXPECT_EQ(rect.top, row.rect.top);
        EXPECT_EQ(rect.right, row.rect.right);
        EXPECT_EQ(rect.bottom, row.rect.bottom);
        EXPECT_EQ(Text(row.control), row.caption);
        LOGFONTA font = FontOf(row.control);
        EXPECT_EQ(font.lfHeight, -row.fontHeight);
        EXPECT_EQ(font.lfWeight, FW_BOLD);
        EXPECT_STREQ(font.lfFaceName, row.face);
    }
    EXPECT_EQ(FontOf(form->Label8).lfCharSet, ANSI_CHARSET);

    // The title sits at its place and is as wide as its text.
    RECT title = ClientRect(form->Label7, form->Handle());
    EXPECT_EQ(title.left, 182);
    EXPECT_EQ(title.top, 22);
    EXPECT_EQ(Text(form->Label7), quentra::main_window::TitleText());
    EXPECT_EQ(FontOf(form->Label7).lfHeight, -13);
    HDC dc = GetDC(form->Label7);
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(form->Label7, WM_GETFONT, 0, 0)));
    SIZE text;
    GetTextExtentPoint32A(dc, Text(form->Label7).c_str(), static_cast<int>(Text(form->Label7).size()), &text);
    SelectObject(dc, previous);
    ReleaseDC(form->Label7, dc);
    EXPECT_EQ(title.right - title.left, text.cx);

    // Labels show plain text and take no focus; buttons are tab stops and
    // none is the window's default.
    for (HWND label : {form->Label5, form->Label6, form->Label7}) {
        const LONG_PTR style = GetWindowLongPtrA(label, GWL_STYLE);
        EXPECT_TRUE(style & SS_NOPREFIX);
        EXPECT_FALSE(style & WS_TABSTOP);
    }
    EXPECT_EQ(GetWindowLongPtrA(form->Label7, GWL_STYLE) & SS_TYPEMASK, SS_LEFTNOWORDWRAP);
    for (HWND label : {form->Label5, form->Label6})
        EXPECT_EQ(GetWindowLongPtrA(label, GWL_STYLE) & SS_TYPEMASK, SS_LEFT); // wraps between words
    // The summary: read-only text of several lines, a tab stop, wrapping
    // between words (no sideways scrolling), without a frame.
    char summaryClass[16] = "";
    GetClassNameA(form->Label8, summaryClass, sizeof summaryClass);
    EXPECT_STREQ(summaryClass, "Edit");
    const LONG_PTR summaryStyle = GetWindowLongPtrA(form->Label8, GWL_STYLE);
    for (LONG_PTR bit : {ES_MULTILINE, ES_READONLY, WS_TABSTOP})
        EXPECT_EQ(summaryStyle & bit, bit);
    EXPECT_FALSE(summaryStyle & (ES_AUTOHSCROLL | WS_BORDER | WS_HSCROLL));
    for (HWND button : {form->Button1, form->Button2, form->Button3, form->Button4}) {
        const LONG_PTR style = GetWindowLongPtrA(button, GWL_STYLE);
        EXPECT_TRUE(style & WS_TABSTOP);
        EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
    }
}

TEST_F(Win32Window, SummaryIsBlueOnWhiteAndTheOtherLabelsTakeTheWindowsColour) {
    HDC dc = CreateCompatibleDC(nullptr);
    struct Row {
        HWND label;
        COLORREF text, background;
    };
    const Row rows[] = {
        {form->Label8, RGB(0, 0, 255), RGB(255, 255, 255)},
        {form->Label5, GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_BTNFACE)},
        {form->Label7, GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_BTNFACE)},
    };
    for (const Row &row : rows) {
        auto brush = reinterpret_cast<HBRUSH>(SendMessageA(form->Handle(), WM_CTLCOLORSTATIC,
                                                           reinterpret_cast<WPARAM>(dc),
                                                           reinterpret_cast<LPARAM>(row.label)));
        LOGBRUSH fill{};
        ASSERT_TRUE(GetObjectA(brush, sizeof fill, &fill));
        EXPECT_EQ(fill.lbColor, row.background);
        EXPECT_EQ(GetTextColor(dc), row.text);
        EXPECT_EQ(GetBkColor(dc), row.background);
    }
    DeleteDC(dc);
}

TEST_F(Win32Window, LayoutScalesWithTheScreensResolution) {
    Create(144);
    RECT client;
    GetClientRect(form->Handle(), &client);
    EXPECT_EQ(client.right, 1188);
    EXPECT_EQ(client.bottom, 554);
    RECT exit = ClientRect(form->Button4, form->Handle());
    EXPECT_EQ(exit.left, 285);
    EXPECT_EQ(exit.top, 473);
    EXPECT_EQ(FontOf(form->Button4).lfHeight, -20);
    EXPECT_EQ(FontOf(form->Label8).lfHeight, -17);
}

TEST_F(Win32Window, FileDialogsOpenWithTheirSettings) {
    const std::string notes = WriteNotes("study.not", Fixture("example1.not"));
    ChooseNotes(notes);
    ChooseOutput(std::nullopt);
    ChooseNotes(std::nullopt);
    ChooseOutput(Path("elsewhere.txt"));
    ChooseOutput(std::nullopt);
    ASSERT_EQ(dialogs.dialogs.size(), 5u);

    for (const DialogSeen &open : {dialogs.dialogs[0], dialogs.dialogs[2]}) {
        EXPECT_FALSE(open.save);
        EXPECT_EQ(open.owner, form->Handle());
        EXPECT_EQ(open.title, quentra::main_window::kOpenDialogTitle);
        EXPECT_EQ(open.filter, "EpiData .not file|*.not*|all files|*.*");
        EXPECT_EQ(open.filterIndex, 1u);
        EXPECT_EQ(open.defaultExtension, "");
        EXPECT_EQ(open.initialDir, "");
        // Not OFN_FILEMUSTEXIST: a name that does not exist is taken too.
        EXPECT_EQ(open.flags, DWORD{OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER});
    }
    EXPECT_EQ(dialogs.dialogs[0].fileName, "");
    EXPECT_EQ(dialogs.dialogs[2].fileName, notes); // the last choice is offered again

    for (const DialogSeen &save : {dialogs.dialogs[1], dialogs.dialogs[3], dialogs.dialogs[4]}) {
        EXPECT_TRUE(save.save);
        EXPECT_EQ(save.owner, form->Handle());
        EXPECT_EQ(save.title, quentra::main_window::kSaveDialogTitle);
        EXPECT_EQ(save.filter, "tab-delimited text|*.txt|Excel workbook|*.xlsx|CSV, UTF-8|*.csv|"
                               "Stata dataset|*.dta|SPSS dataset|*.sav");
        EXPECT_EQ(save.filterIndex, 1u);
        EXPECT_EQ(save.defaultExtension, "txt");
        EXPECT_EQ(save.initialDir, dir.Path() + "\\"); // the notes file's folder, every time
        // The hook swaps the extension when another type is chosen.
        EXPECT_EQ(save.flags, DWORD{OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER |
                                    OFN_ENABLEHOOK});
        EXPECT_TRUE(save.hooked);
    }
    // Every opening starts from the current output name.
    EXPECT_EQ(dialogs.dialogs[1].fileName, notes + ".txt");
    EXPECT_EQ(dialogs.dialogs[3].fileName, notes + ".txt");
    EXPECT_EQ(dialogs.dialogs[4].fileName, Path("elsewhere.txt"));
}

TEST_F(Win32Window, EachSaveDialogEntryRecordsItsFormat) {
    using quentra::formats::OutputFormat;
    const struct {
        DWORD entry;
        const char *name; // as the dialog gives it back
        OutputFormat format;
        const char *extension;
    } cases[] = {
        {1, "out.txt", OutputFormat::Tsv, "txt"}, {2, "out.xlsx", OutputFormat::Xlsx, "xlsx"},
        {3, "out.csv", OutputFormat::Csv, "csv"}, {4, "out.dta", OutputFormat::Dta, "dta"},
        {5, "out.sav", OutputFormat::Sav, "sav"}, {1, "out.XLSX", OutputFormat::Xlsx, "xlsx"},
        {4, "out.dat", OutputFormat::Dta, "dta"}, {5, "table", OutputFormat::Sav, "sav"},
    };
    const std::string notes = WriteNotes("study.not", Fixture("example1.not"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ChooseNotes(Path(std::string("n") + c.name + ".not"));
        dialogs.entries.push_back(c.entry);
        ChooseOutput(Path(c.name));
        EXPECT_EQ(form->Choice().OutputFormat(), c.format);
        const std::string accepted = std::string(c.name) == "table" ? "table.sav" : c.name;
        EXPECT_EQ(Text(form->Label6), Path(accepted));
        EXPECT_EQ(GetFocus(), form->Button3);
        // Opened again on that entry; Cancel keeps the name and the format.
        ChooseOutput(std::nullopt);
        EXPECT_EQ(dialogs.dialogs.back().filterIndex, quentra::main_window::SaveEntryIndex(c.format) + 1);
        EXPECT_EQ(dialogs.dialogs.back().defaultExtension, c.extension);
        EXPECT_EQ(form->Choice().OutputFormat(), c.format);
        EXPECT_EQ(Text(form->Label6), Path(accepted));
    }
    // Cancel right after a notes file: the proposal, as text, whatever entry
    // the dialog was left on.
    ChooseNotes(notes);
    dialogs.entries.push_back(2);
    ChooseOutput(std::nullopt);
    EXPECT_EQ(Text(form->Label6), notes + ".txt");
    EXPECT_EQ(form->Choice().OutputFormat(), OutputFormat::Tsv);
}

TEST_F(Win32Window, SummaryCopiedWithCtrlCOrItsMenu) {
    const std::string notes = WriteNotes("study.not", Fixture("summary.not"));
    ChooseNotes(notes);
    ChooseOutput(std::nullopt);
    Click(form->Button3);
    std::string expected = Fixture("summary.summary");
    expected.pop_back();
    std::string crlf;
    for (char c : expected)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    auto clipboard = [this] {
        std::string text;
        if (OpenClipboard(form->Handle())) {
            if (HANDLE data = GetClipboardData(CF_TEXT)) {
                text = static_cast<const char *>(GlobalLock(data));
                GlobalUnlock(data);
            }
            CloseClipboard();
        }
        return text;
    };
    auto clear = [this] {
        ASSERT_TRUE(OpenClipboard(form->Handle()));
        EmptyClipboard();
        CloseClipboard();
    };
    for (HWND button : {form->Button1, form->Button2, form->Button3, form->Button4}) {
        clear();
        SetFocus(button);
        // Ctrl+C as the keyboard's translation delivers it.
        MSG ctrlC{button, WM_CHAR, 3, 0x002E0001, 0, {0, 0}};
        EXPECT_TRUE(form->DialogMessage(ctrlC));
        Pump(*form);
        EXPECT_EQ(clipboard(), crlf);
        EXPECT_EQ(GetFocus(), button);
    }

    // The menu on the summary, not beside it.
    RECT summary;
    GetWindowRect(form->Label8, &summary);
    clear();
    SetFocus(form->Button4);
    SendMessageA(form->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(form->Handle()),
                 MAKELPARAM(summary.left + 40, summary.top + 40));
    ASSERT_EQ(dialogs.menus.size(), 1u);
    // The entry shows its key.
    EXPECT_EQ(dialogs.menus[0], std::vector<std::string>{"Copy\tCtrl+C"});
    EXPECT_EQ(clipboard(), crlf);
    EXPECT_EQ(GetFocus(), form->Button4);
    RECT exit;
    GetWindowRect(form->Button4, &exit);
    SendMessageA(form->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(form->Button4),
                 MAKELPARAM(exit.left + 5, exit.top + 5));
    EXPECT_EQ(dialogs.menus.size(), 1u);
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(Win32Window, ChoosingAndConvertingWalksThroughTheButtons) {
    const std::string notes = WriteNotes("study.not", Fixture("example1.not"));
    ChooseNotes(notes);
    EXPECT_EQ(Text(form->Label5), notes);
    EXPECT_EQ(Text(form->Label6), "");
    EXPECT_EQ(GetFocus(), form->Button2);

    ChooseOutput(std::nullopt); // Cancel accepts the proposal
    EXPECT_EQ(Text(form->Label6), notes + ".txt");
    EXPECT_EQ(GetFocus(), form->Button3);

    Click(form->Button3);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(Text(form->Label8), ShownSummary("example1"));
    EXPECT_EQ(ReadFile(notes + ".txt"), Fixture("example1.txt"));
    EXPECT_EQ(GetFocus(), form->Button4);

    // The same file again changes nothing; another output name drops the
    // summary.
    ChooseNotes(notes);
    EXPECT_EQ(Text(form->Label6), notes + ".txt");
    EXPECT_NE(Text(form->Label8), "");
    ChooseOutput(Path("other.txt"));
    EXPECT_EQ(Text(form->Label6), Path("other.txt"));
    EXPECT_EQ(Text(form->Label8), "");
    EXPECT_EQ(GetFocus(), form->Button3);

    // Another notes file drops the output choice. Its "&" is shown as it
    // is, so the label still equals the name when it is chosen again.
    const std::string second = WriteNotes("R&D second.not", Fixture("example2.not"));
    ChooseNotes(second);
    EXPECT_EQ(Text(form->Label5), second);
    EXPECT_EQ(Text(form->Label6), "");
    EXPECT_EQ(form->Choice().OutputFileName(), second + ".txt");
    EXPECT_EQ(GetFocus(), form->Button2);
    ChooseOutput(std::nullopt);
    ChooseNotes(second);
    EXPECT_EQ(Text(form->Label6), second + ".txt");
}

TEST_F(Win32Window, MessagesAreBoxesWithoutIcon) {
    Click(form->Button2);
    ExpectBox("Specify the EpiData notes file!", MB_OK);
    EXPECT_TRUE(dialogs.dialogs.empty());
    EXPECT_EQ(GetFocus(), form->Button1);

    Click(form->Button3);
    ExpectBox("Specify EpiData notes file and output file!", MB_OK);
    EXPECT_EQ(GetFocus(), form->Button1);

    const std::string notes = WriteNotes("plain.not", "Data entry notes\r\n\r\n");
    ChooseNotes(notes);
    Click(form->Button3);
    ExpectBox("Specify output file!", MB_OK);
    EXPECT_EQ(GetFocus(), form->Button2);

    ChooseOutput(std::nullopt);
    Click(form->Button3);
    ExpectBox("File \"" + notes +
                  "\"\ris not an original EpiData .not-file for data entry notes!\r\rConversion stopped.",
              MB_OK);
    EXPECT_FALSE(quentra::test::FileExists(notes + ".txt"));
}

TEST_F(Win32Window, FailuresAreReportedWithTheStopIconAndTheWindowCarriesOn) {
    ChooseNotes(Path("missing.not")); // the open dialog takes names that do not exist
    ChooseOutput(std::nullopt);
    Click(form->Button3);
    ExpectBox("Datei nicht gefunden.", MB_OK | MB_ICONSTOP);
    EXPECT_EQ(Text(form->Label8), "");
    EXPECT_TRUE(IsWindow(form->Handle()));

    // The window goes on: the file now exists and converts.
    WriteNotes("missing.not", Fixture("example1.not"));
    Click(form->Button3);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(Text(form->Label8), ShownSummary("example1"));

    // Whatever else escapes a handler is reported the same way.
    dialogs.failure = [] { throw std::bad_alloc(); };
    Click(form->Button1);
    ExpectBox("Out of memory.", MB_OK | MB_ICONSTOP);
    dialogs.failure = [] { throw std::runtime_error("Unexpected end"); };
    Click(form->Button1);
    ExpectBox("Unexpected end.", MB_OK | MB_ICONSTOP);
    EXPECT_TRUE(IsWindow(form->Handle()));
}

TEST_F(Win32Window, TabEnterSpaceAndAccelerators) {
    // Tab runs through the buttons in order and back to the first.
    // The summary last, after Exit.
    for (HWND next : {form->Button2, form->Button3, form->Button4, form->Label8, form->Button1}) {
        Key(VK_TAB);
        EXPECT_EQ(GetFocus(), next);
    }
    // Enter and the space bar press the focused button.
    Key(VK_TAB);
    Key(VK_RETURN);
    ExpectBox("Specify the EpiData notes file!", MB_OK);
    EXPECT_EQ(GetFocus(), form->Button1);
    Key(VK_TAB);
    Key(VK_TAB);
    Key(VK_SPACE);
    ExpectBox("Specify EpiData notes file and output file!", MB_OK);

    // Alt and the marked letter press a button wherever the focus is, and
    // move no focus of their own.
    const std::string notes = WriteNotes("keys.not", Fixture("example1.not"));
    dialogs.answers.push_back(notes);
    Alt('n');
    EXPECT_EQ(Text(form->Label5), notes);
    EXPECT_EQ(GetFocus(), form->Button2);
    dialogs.answers.push_back(std::nullopt);
    Alt('O');
    EXPECT_EQ(GetFocus(), form->Button3);
    Alt('s');
    EXPECT_EQ(Text(form->Label8), ShownSummary("example1"));
    EXPECT_EQ(GetFocus(), form->Button4);
    dialogs.answers.push_back(std::nullopt);
    Alt('n'); // cancelled: nothing changes, the focus stays
    EXPECT_EQ(GetFocus(), form->Button4);
    ASSERT_EQ(dialogs.dialogs.size(), 3u);
    Alt('e');
    EXPECT_FALSE(IsWindow(form->Handle()));
    EXPECT_EQ(QuitCode(), 0);
}

TEST_F(Win32Window, ExitCloseBoxAndAltF4EndTheProgram) {
    Click(form->Button4);
    EXPECT_FALSE(IsWindow(form->Handle()));
    EXPECT_EQ(QuitCode(), 0);

    Create(96);
    SendMessageA(form->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); // the close box
    EXPECT_FALSE(IsWindow(form->Handle()));
    EXPECT_EQ(QuitCode(), 0);

    Create(96);
    MSG altF4{form->Button1, WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29), 0, {0, 0}};
    if (!form->DialogMessage(altF4))
        DispatchMessageA(&altF4);
    Pump(*form);
    EXPECT_FALSE(IsWindow(form->Handle()));
    EXPECT_EQ(QuitCode(), 0);
    EXPECT_TRUE(dialogs.boxes.empty()); // nothing is asked
}

// A drop of `names` (ANSI), as the shell delivers it.
HDROP DropOf(const std::vector<std::string> &names) {
    size_t size = sizeof(DROPFILES) + 1;
    for (const std::string &name : names)
        size += name.size() + 1;
    HGLOBAL memory = GlobalAlloc(GHND, size);
    auto *drop = static_cast<DROPFILES *>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    char *next = reinterpret_cast<char *>(drop + 1);
    for (const std::string &name : names) {
        std::memcpy(next, name.c_str(), name.size() + 1);
        next += name.size() + 1;
    }
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

// The same with the names in UTF-16, as Explorer drops them.
HDROP WideDropOf(const std::vector<std::string> &names) {
    std::wstring list;
    for (const std::string &name : names)
        list += quentra::platform::WideName(name) + L'\0';
    list += L'\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto *drop = static_cast<DROPFILES *>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(drop + 1, list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

TEST_F(Win32Window, DroppedFileIsTakenLikeAChosenOne) {
    const std::string notes = WriteNotes("dropped.not", Fixture("example1.not"));
    SendMessageA(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({dir.Path(), notes})), 0);
    EXPECT_EQ(Text(form->Label5), notes);
    EXPECT_EQ(Text(form->Label6), "");
    EXPECT_EQ(GetFocus(), form->Button2);

    // A folder alone is no notes file: nothing changes.
    ChooseOutput(std::nullopt);
    SendMessageA(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf({dir.Path()})), 0);
    EXPECT_EQ(Text(form->Label5), notes);
    EXPECT_EQ(Text(form->Label6), notes + ".txt");
    EXPECT_EQ(GetFocus(), form->Button3);
}

// Explorer's "Open with" names the notes file on the command line, maybe
// relative to the current folder: taken as the open dialog would name it.
TEST_F(Win32Window, NotesFileNamedOnTheCommandLineIsTakenWithItsFullPath) {
    const std::string notes = WriteNotes("named.not", Fixture("example1.not"));
    char before[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, before);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
    form->OpenNotesFile(".\\sub\\..\\named.not");
    SetCurrentDirectoryA(before);
    EXPECT_EQ(Text(form->Label5), notes);
    EXPECT_EQ(form->Choice().OutputFileName(), notes + ".txt");
    EXPECT_EQ(GetFocus(), form->Button2);
    EXPECT_TRUE(dialogs.boxes.empty());
}

// Bytes written to, and read from, a file named in UTF-8, through the
// platform layer's wide functions (the test's own streams open names in the
// ANSI code page).
void WriteNamed(const std::string &name, const std::string &bytes) {
    quentra::platform::ReplacingOutputFile file(name);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
}
std::string ReadNamed(const std::string &name) {
    quentra::platform::InputFile file(name);
    std::string bytes;
    char buffer[4096];
    while (std::size_t n = file.Read(buffer, sizeof buffer))
        bytes.append(buffer, n);
    file.Close();
    return bytes;
}
bool ExistsNamed(const std::string &name) { return quentra::platform::IdentityOf(name).has_value(); }

// Names beyond the ANSI code page: the file chosen is the one read, the
// proposal is built from its name, and a look-alike beside it ("Ostudy.not"
// for "Ωstudy.not", as the ANSI functions' best fit would take it) is
// neither read nor written. Greek, Cyrillic, Chinese and an emoji, in the
// folder and in the name, on the command line, in the dialog and dropped.
TEST_F(Win32Window, NamesInAnyScriptAreTheFilesChosen) {
    const std::string folder =
        Path("\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5 \xE6\x95\xB0\xE6\x8D\xAE");
    ASSERT_TRUE(CreateDirectoryW(quentra::platform::WideName(folder).c_str(), nullptr));
    const std::string omega = folder + "\\\xCE\xA9study \xF0\x9F\x93\x8B.not";
    const std::string lookAlike = folder + "\\Ostudy \xF0\x9F\x93\x8B.not";
    WriteNamed(omega, Fixture("example1.not"));
    WriteNamed(lookAlike, Fixture("example2.not"));

    const struct {
        const char *how;
        std::function<void()> take;
    } ways[] = {
        {"the open dialog", [&] { ChooseNotes(omega); }},
        {"the command line", [&] { form->OpenNotesFile(omega); }},
        {"a drop",
         [&] {
             SendMessageW(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(WideDropOf({omega})), 0);
         }},
    };
    for (const auto &way : ways) {
        Create(96);
        way.take();
        EXPECT_EQ(Text(form->Label5), omega) << way.how;
        EXPECT_EQ(form->Choice().OutputFileName(), omega + ".txt") << way.how;
        ChooseOutput(std::nullopt);
        EXPECT_EQ(dialogs.dialogs.back().fileName, omega + ".txt") << way.how;
        EXPECT_EQ(dialogs.dialogs.back().initialDir, folder + "\\") << way.how;
        EXPECT_EQ(Text(form->Label6), omega + ".txt") << way.how;
        Click(form->Button3);
        EXPECT_TRUE(dialogs.boxes.empty())
            << way.how << ": " << (dialogs.boxes.empty() ? "" : dialogs.boxes[0].text);
        EXPECT_EQ(ReadNamed(omega + ".txt"), Fixture("example1.txt")) << way.how;
        EXPECT_FALSE(ExistsNamed(lookAlike + ".txt")) << way.how;
        DeleteFileW(quentra::platform::WideName(omega + ".txt").c_str());
    }
    // A message names the file as it is.
    Create(96);
    const std::string missing = folder + "\\\xCE\xA9missing.not";
    ChooseNotes(missing);
    ChooseOutput(std::nullopt);
    Click(form->Button3);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Datei nicht gefunden.");
    EXPECT_EQ(ReadNamed(lookAlike), Fixture("example2.not"));
    for (const std::string &name : {omega, lookAlike})
        DeleteFileW(quentra::platform::WideName(name).c_str());
    RemoveDirectoryW(quentra::platform::WideName(folder).c_str());
}

// A dialog that refuses the name it opens on (the system's, for a name
// longer than it takes) is Cancel, and the window says what happened: the
// save dialog's accepts the proposal; the open dialog's changes nothing.
// The labels show the end of a long name, its file's name, and hold it
// whole.
TEST_F(Win32Window, ARefusingDialogIsCancelAndLongNamesKeepTheirEndInView) {
    std::string notes = "C:\\";
    for (char c : {'a', 'b', 'c'})
        notes += std::string(95, c) + "\\";
    notes += "\xCE\xA9study.not";
    ASSERT_GT(notes.size(), 300u);
    form->OpenNotesFile(notes);
    EXPECT_EQ(form->Choice().NotesFileName(), notes);
    dialogs.refusal = FNERR_INVALIDFILENAME;
    Click(form->Button2);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_NE(dialogs.boxes[0].text.find(notes + ".txt"), std::string::npos) << dialogs.boxes[0].text;
    EXPECT_NE(dialogs.boxes[0].text.find("kept as proposed"), std::string::npos) << dialogs.boxes[0].text;
    EXPECT_EQ(form->Caption(quentra::Label::Label6), notes + ".txt");
    EXPECT_EQ(GetFocus(), form->Button3);
    for (HWND label : {form->Label5, form->Label6}) {
        const std::string shown = Text(label);
        const std::string end = label == form->Label5 ? "\xCE\xA9study.not" : "\xCE\xA9study.not.txt";
        EXPECT_EQ(shown.substr(0, 3), "C:\\") << shown;
        EXPECT_NE(shown.find('\r'), std::string::npos) << shown; // two lines
        EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
    }
    EXPECT_EQ(form->Caption(quentra::Label::Label5), notes);

    dialogs.refusal = FNERR_INVALIDFILENAME;
    Click(form->Button1);
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_NE(dialogs.boxes[1].text.find("stays as it is"), std::string::npos) << dialogs.boxes[1].text;
    EXPECT_EQ(form->Caption(quentra::Label::Label6), notes + ".txt");
}

} // namespace

// The summary is reached by Tab after Exit, and its menu opens from the
// keyboard there: the system's keyboard request (lParam -1, what Shift+F10
// and the menu key send; win32_e2e.sh presses them); on a button it opens
// nothing.
TEST_F(Win32Window, SummaryMenuByKeyboard) {
    const std::string notes = WriteNotes("study.not", Fixture("summary.not"));
    ChooseNotes(notes);
    ChooseOutput(std::nullopt);
    Click(form->Button3);
    EXPECT_EQ(GetFocus(), form->Button4);
    Key(VK_TAB);
    ASSERT_EQ(GetFocus(), form->Label8);
    dialogs.pickFirstItem = false;
    SendMessageW(form->Label8, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(form->Label8), MAKELPARAM(-1, -1));
    ASSERT_EQ(dialogs.menus.size(), 1u);
    EXPECT_EQ(dialogs.menus[0], std::vector<std::string>{"Copy\tCtrl+C"});
    // Arrows move the caret in it, and a letter alone is no button's
    // there (E would exit); Tab leaves it for the first button.
    Key(VK_DOWN);
    EXPECT_EQ(GetFocus(), form->Label8);
    for (char letter : {'e', 'E', 's', 'n', 'o'}) {
        MSG typed{form->Label8, WM_CHAR, static_cast<WPARAM>(letter), 1, 0, {0, 0}};
        if (!form->DialogMessage(typed))
            DispatchMessageA(&typed);
        Pump(*form);
    }
    EXPECT_TRUE(IsWindow(form->Handle()));
    EXPECT_EQ(dialogs.dialogs.size(), 2u) << "no dialog opened by a letter";
    EXPECT_EQ(GetFocus(), form->Label8);
    Key(VK_TAB);
    EXPECT_EQ(GetFocus(), form->Button1);
    const std::size_t shown = dialogs.menus.size();
    SendMessageW(form->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(form->Button1), MAKELPARAM(-1, -1));
    EXPECT_EQ(dialogs.menus.size(), shown);
}

namespace {
// The live regions that told a change, in order, with their text then.
std::vector<std::pair<HWND, std::string>> toldRegions;
void CALLBACK RegionChanged(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (object == OBJID_CLIENT && child == CHILDID_SELF)
        toldRegions.emplace_back(window, Text(window));
}
} // namespace

// The end of a run is told to assistive technology without a keystroke:
// the live region without size gets the gist, and the system's event says
// it changed, after the focus moved to Exit.
TEST_F(Win32Window, RunEndIsToldAsALiveRegion) {
    constexpr DWORD kLiveRegionChanged = 0x8019;
    HWINEVENTHOOK hook = SetWinEventHook(kLiveRegionChanged, kLiveRegionChanged, nullptr, RegionChanged,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    toldRegions.clear();
    RECT status;
    GetClientRect(form->SummaryStatus, &status);
    EXPECT_EQ(status.right, 0);
    EXPECT_EQ(status.bottom, 0);
    EXPECT_FALSE(GetWindowLongPtrA(form->SummaryStatus, GWL_STYLE) & WS_TABSTOP);
    const std::string notes = WriteNotes("study.not", Fixture("example1.not"));
    ChooseNotes(notes);
    ChooseOutput(std::nullopt);
    Click(form->Button3);
    EXPECT_EQ(GetFocus(), form->Button4);
    EXPECT_EQ(Text(form->SummaryStatus), "2 notes, 2 cases");
    Pump(*form);
    if (hook) {
        using Told = std::vector<std::pair<HWND, std::string>>;
        EXPECT_EQ(toldRegions, (Told{{form->SummaryStatus, "2 notes, 2 cases"}}));
        UnhookWinEvent(hook);
    }
    // A stop: its message, on one line.
    WriteFile(notes, "Data entry notes for x.rec");
    Click(form->Button3);
    ExpectBox("There are no entries in the notes file \r" + notes + "!\r\rConversion stopped.", MB_OK);
    EXPECT_EQ(Text(form->SummaryStatus),
              "There are no entries in the notes file " + notes + "! Conversion stopped.");
}

// High contrast on: the summary too takes the system's colours.
TEST_F(Win32Window, HighContrastGivesTheSummaryTheSystemsColours) {
    dialogs.highContrast = true;
    HDC dc = CreateCompatibleDC(nullptr);
    for (HWND control : {form->Label8, form->Label5, form->Label7}) {
        auto brush = reinterpret_cast<HBRUSH>(SendMessageA(form->Handle(), WM_CTLCOLORSTATIC,
                                                           reinterpret_cast<WPARAM>(dc),
                                                           reinterpret_cast<LPARAM>(control)));
        LOGBRUSH fill{};
        ASSERT_TRUE(GetObjectA(brush, sizeof fill, &fill));
        const COLORREF background = GetSysColor(control == form->Label8 ? COLOR_WINDOW : COLOR_BTNFACE);
        EXPECT_EQ(fill.lbColor, background);
        EXPECT_EQ(GetBkColor(dc), background);
        EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
    }
    DeleteDC(dc);
}

// At 192 pixels per inch the layout is twice as large, wider than this
// screen: the window opens inside the work area, drawn as large as fits,
// every control whole inside it.
TEST_F(Win32Window, WindowFitsTheScreenAtEveryResolution) {
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    for (int dpi : {96, 144, 192, 288}) {
        SCOPED_TRACE(dpi);
        Create(dpi);
        RECT frame, client;
        GetWindowRect(form->Handle(), &frame);
        GetClientRect(form->Handle(), &client);
        EXPECT_GE(frame.left, work.left);
        EXPECT_GE(frame.top, work.top);
        EXPECT_LE(frame.right, work.right);
        EXPECT_LE(frame.bottom, work.bottom);
        EXPECT_LE(form->LayoutDpi(), dpi);
        // As large as fits: the full resolution wherever it fits.
        if (MulDiv(792, dpi, 96) + 40 < work.right - work.left &&
            MulDiv(369, dpi, 96) + 60 < work.bottom - work.top)
            EXPECT_EQ(form->LayoutDpi(), dpi);
        else
            EXPECT_GT(MulDiv(792, form->LayoutDpi() + 4, 96), (work.right - work.left) * 9 / 10);
        for (HWND control : {form->Button1, form->Button2, form->Button3, form->Button4, form->Label8}) {
            RECT rect = ClientRect(control, form->Handle());
            EXPECT_GE(rect.left, 0);
            EXPECT_GE(rect.top, 0);
            EXPECT_LE(rect.right, client.right);
            EXPECT_LE(rect.bottom, client.bottom);
        }
    }
}

// The buttons' descriptions and the summary's name, as a screen reader
// asks for them (MSAA). Wine keeps no annotations: there the test can only
// be skipped; on Windows it checks what Narrator and NVDA read.
TEST_F(Win32Window, AssistiveTechnologyReadsTheDescriptions) {
    const std::string notes = WriteNotes("study.not", Fixture("example1.not"));
    ChooseNotes(notes);
    ChooseOutput(std::nullopt);
    constexpr GUID kIAccessible{0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
    auto read = [&](HWND control, bool name) {
        std::wstring text;
        void *object = nullptr;
        if (FAILED(
                AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), kIAccessible, &object)))
            return text;
        auto *accessible = static_cast<IAccessible *>(object);
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR said = nullptr;
        if (SUCCEEDED(name ? accessible->get_accName(self, &said)
                           : accessible->get_accDescription(self, &said)) &&
            said) {
            text = said;
            SysFreeString(said);
        }
        accessible->Release();
        return text;
    };
    const std::wstring both = read(form->Button3, false);
    if (both.empty())
        GTEST_SKIP() << "this system's accessibility keeps no annotations (Wine's)";
    EXPECT_EQ(U8(both.c_str()), "Notes file: " + notes + "; Output file: " + notes + ".txt");
    EXPECT_EQ(U8(read(form->Button1, false).c_str()), "Notes file: " + notes);
    EXPECT_EQ(U8(read(form->Label8, true).c_str()), "Summary");
}
