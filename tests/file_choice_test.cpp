// SPDX-License-Identifier: MIT
#include "conversion/conversion.h"
#include "test_support.h"
#include "window/file_choice.h"
#include "window/main_window.h"

#include <gtest/gtest.h>

#include <stdexcept>

using quentra::Button;
using quentra::FileChoice;
using quentra::Label;
using quentra::formats::OutputFormat;
namespace main_window = quentra::main_window;

namespace {

// A window that shows its labels as plain strings.
class FakeMainWindow : public quentra::MainWindowOperations {
  public:
    std::string label5, label6, label8 = "summary";
    std::vector<std::string> messages;
    std::vector<Button> focus;

    std::string Caption(Label label) const override { return label == Label::Label5 ? label5 : label6; }
    void SetCaption(Label label, const std::string &text) override {
        (label == Label::Label5 ? label5 : label6) = text;
    }
    void SetSummary(const std::string &text) override { label8 = text; }
    void ShowMessage(const std::string &text) override { messages.push_back(text); }
    void MoveFocus(Button button) override { focus.push_back(button); }
};

#ifdef _WIN32
const char kNotes[] = "C:\\Data\\study.not";
const char kFolder[] = "C:\\Data\\";
#else
const char kNotes[] = "/data/study.not";
const char kFolder[] = "/data/";
#endif

TEST(FileChoice, OutputBeforeNotesFileAsksForTheNotesFile) {
    FakeMainWindow window;
    FileChoice choice;
    EXPECT_FALSE(choice.MayChooseOutputFile(window));
    EXPECT_EQ(window.messages, std::vector<std::string>{"Specify the EpiData notes file!"});
    EXPECT_EQ(window.focus, std::vector<Button>{Button::Button1});
    EXPECT_EQ(window.label8, "summary");
}

TEST(FileChoice, CancelledOpenDialogAtStartChangesNothing) {
    FakeMainWindow window;
    FileChoice choice;
    choice.TakeNotesFile(window, std::nullopt);
    EXPECT_TRUE(window.focus.empty());
    EXPECT_EQ(window.label8, "summary");
    EXPECT_TRUE(choice.OutputFileName().empty());
}

TEST(FileChoice, NewNotesFileProposesTheOutputAndDropsTheEarlierChoice) {
    FakeMainWindow window;
    window.label6 = "/elsewhere/out.txt";
    FileChoice choice;
    choice.TakeNotesFile(window, std::string(kNotes));
    EXPECT_EQ(window.label5, kNotes);
    EXPECT_EQ(window.label6, "");
    EXPECT_EQ(window.label8, "");
    EXPECT_EQ(window.focus, std::vector<Button>{Button::Button2});
    EXPECT_EQ(choice.NotesFileName(), kNotes);
    EXPECT_EQ(choice.NotesFolder(), kFolder);
    EXPECT_EQ(choice.NotesBaseName(), "study.not");
    EXPECT_EQ(choice.OutputFileName(), std::string(kNotes) + ".txt");
}

TEST(FileChoice, SameNotesFileAgainOrCancelChangesNothing) {
    for (bool cancel : {false, true}) {
        FakeMainWindow window;
        FileChoice choice;
        choice.TakeNotesFile(window, std::string(kNotes));
        choice.TakeOutputFile(window, std::nullopt);
        window.label8 = "summary";
        window.focus.clear();
        choice.TakeNotesFile(window, cancel ? std::nullopt : std::optional<std::string>(kNotes));
        EXPECT_TRUE(window.focus.empty()) << cancel;
        EXPECT_EQ(window.label6, std::string(kNotes) + ".txt") << cancel;
        EXPECT_EQ(window.label8, "summary") << cancel;
    }
}

TEST(FileChoice, AnotherLetterCaseIsAnotherNotesFile) {
    FakeMainWindow window;
    FileChoice choice;
    choice.TakeNotesFile(window, std::string("study.not"));
    choice.TakeNotesFile(window, std::string("STUDY.not"));
    EXPECT_EQ(window.label5, "STUDY.not");
    EXPECT_EQ(choice.OutputFileName(), "STUDY.not.txt");
    EXPECT_EQ(choice.NotesFolder(), "");
}

TEST(FileChoice, OutputDialogResults) {
    struct Case {
        const char *what;
        bool acceptedBefore;
        std::optional<std::string> chosen;
        std::string label6;
        bool summaryKept;
        bool focusMoved;
    };
    const std::string proposed = std::string(kNotes) + ".txt";
    const Case cases[] = {
        {"cancel right after the notes file accepts the proposal", false, std::nullopt, proposed, false,
         true},
        {"confirming the proposal", false, proposed, proposed, false, true},
        {"another name right after the notes file", false, std::string("out.txt"), "out.txt", false, true},
        {"cancel once accepted", true, std::nullopt, proposed, true, false},
        {"the name shown confirmed again", true, proposed, proposed, true, false},
        {"another name once accepted", true, std::string("out.txt"), "out.txt", false, true},
    };
    for (const Case &c : cases) {
        FakeMainWindow window;
        FileChoice choice;
        choice.TakeNotesFile(window, std::string(kNotes));
        if (c.acceptedBefore)
            choice.TakeOutputFile(window, std::nullopt);
        window.label8 = "summary";
        window.focus.clear();
        ASSERT_TRUE(choice.MayChooseOutputFile(window));
        choice.TakeOutputFile(window, c.chosen);
        EXPECT_EQ(window.label6, c.label6) << c.what;
        EXPECT_EQ(choice.OutputFileName(), c.label6) << c.what;
        EXPECT_EQ(window.label8, c.summaryKept ? "summary" : "") << c.what;
        EXPECT_EQ(window.focus, c.focusMoved ? std::vector<Button>{Button::Button3} : std::vector<Button>{})
            << c.what;
        EXPECT_TRUE(window.messages.empty()) << c.what;
    }
}

TEST(FileChoice, SaveDialogEntriesAndExtensionsDecideTheFormat) {
    struct Case {
        const char *confirmed;
        OutputFormat entry;
        const char *fileName; // as accepted
        OutputFormat format;
    };
    const Case cases[] = {
        // Each entry, with the name the dialog gave it.
        {"study.not.txt", OutputFormat::Tsv, "study.not.txt", OutputFormat::Tsv},
        {"study.not.xlsx", OutputFormat::Xlsx, "study.not.xlsx", OutputFormat::Xlsx},
        {"study.not.csv", OutputFormat::Csv, "study.not.csv", OutputFormat::Csv},
        {"study.not.dta", OutputFormat::Dta, "study.not.dta", OutputFormat::Dta},
        {"study.not.sav", OutputFormat::Sav, "study.not.sav", OutputFormat::Sav},
        // A known extension wins over the entry, in any letter case.
        {"study.xlsx", OutputFormat::Tsv, "study.xlsx", OutputFormat::Xlsx},
        {"STUDY.XLSX", OutputFormat::Sav, "STUDY.XLSX", OutputFormat::Xlsx},
        {"study.Dta", OutputFormat::Csv, "study.Dta", OutputFormat::Dta},
        {"study.sAV", OutputFormat::Tsv, "study.sAV", OutputFormat::Sav},
        {"out.TXT", OutputFormat::Xlsx, "out.TXT", OutputFormat::Tsv},
        {"out.CsV", OutputFormat::Dta, "out.CsV", OutputFormat::Csv},
        // Another extension: the entry decides, the name stays.
        {"study.not", OutputFormat::Dta, "study.not", OutputFormat::Dta},
        {"table.dat", OutputFormat::Sav, "table.dat", OutputFormat::Sav},
        {"book.xls", OutputFormat::Tsv, "book.xls", OutputFormat::Tsv},
        // No extension: the entry's is added.
        {"study", OutputFormat::Xlsx, "study.xlsx", OutputFormat::Xlsx},
        {"study", OutputFormat::Tsv, "study.txt", OutputFormat::Tsv},
#ifdef _WIN32
        {"C:\\a.dir\\study", OutputFormat::Sav, "C:\\a.dir\\study.sav", OutputFormat::Sav},
#else
        {"/a.dir/study", OutputFormat::Sav, "/a.dir/study.sav", OutputFormat::Sav},
        {"/a.xlsx/study", OutputFormat::Csv, "/a.xlsx/study.csv", OutputFormat::Csv},
#endif
    };
    for (const Case &c : cases) {
        FakeMainWindow window;
        FileChoice choice;
        choice.TakeNotesFile(window, std::string(kNotes));
        choice.TakeOutputFile(window, std::string(c.confirmed), c.entry);
        EXPECT_EQ(choice.OutputFileName(), c.fileName) << c.confirmed;
        EXPECT_EQ(window.label6, c.fileName) << c.confirmed;
        EXPECT_EQ(choice.OutputFormat(), c.format) << c.confirmed;
    }
}

TEST(FileChoice, FormatIsKeptByCancelAndDroppedWithTheNotesFile) {
    FakeMainWindow window;
    FileChoice choice;
    choice.TakeNotesFile(window, std::string(kNotes));
    EXPECT_EQ(choice.OutputFormat(), OutputFormat::Tsv);
    choice.TakeOutputFile(window, std::nullopt, OutputFormat::Xlsx); // Cancel: the proposal, as text
    EXPECT_EQ(choice.OutputFormat(), OutputFormat::Tsv);
    EXPECT_EQ(window.label6, std::string(kNotes) + ".txt");

    choice.TakeOutputFile(window, std::string("out.dat"), OutputFormat::Dta);
    window.label8 = "summary";
    window.focus.clear();
    choice.TakeOutputFile(window, std::nullopt, OutputFormat::Sav);
    EXPECT_EQ(choice.OutputFileName(), "out.dat");
    EXPECT_EQ(choice.OutputFormat(), OutputFormat::Dta);
    EXPECT_EQ(window.label8, "summary");
    EXPECT_TRUE(window.focus.empty());

    // The same name in another format is a new choice.
    choice.TakeOutputFile(window, std::string("out.dat"), OutputFormat::Sav);
    EXPECT_EQ(choice.OutputFormat(), OutputFormat::Sav);
    EXPECT_EQ(window.label8, "");
    EXPECT_EQ(window.focus, std::vector<Button>{Button::Button3});
    // And the same name in the same format is none.
    window.label8 = "summary";
    choice.TakeOutputFile(window, std::string("out.dat"), OutputFormat::Sav);
    EXPECT_EQ(window.label8, "summary");

    // A new notes file proposes tab-delimited text again.
    choice.TakeNotesFile(window, std::string("other.not"));
    EXPECT_EQ(choice.OutputFileName(), "other.not.txt");
    EXPECT_EQ(choice.OutputFormat(), OutputFormat::Tsv);
}

TEST(MainWindow, ChoosingAnEntrySwapsTheExtension) {
    const struct {
        const char *before;
        OutputFormat entry;
        const char *after;
    } cases[] = {
        {"study.not.txt", OutputFormat::Xlsx, "study.not.xlsx"},
        {"study.not.xlsx", OutputFormat::Csv, "study.not.csv"},
        {"study.not.csv", OutputFormat::Dta, "study.not.dta"},
        {"study.not.dta", OutputFormat::Sav, "study.not.sav"},
        {"study.not.sav", OutputFormat::Tsv, "study.not.txt"},
        {"study.not", OutputFormat::Xlsx, "study.xlsx"}, // any extension
        {"study", OutputFormat::Xlsx, "study"},          // none: the default extension completes it
        {"", OutputFormat::Xlsx, ""},
        {".hidden", OutputFormat::Xlsx, ".hidden"},
        {"study.", OutputFormat::Xlsx, "study."},
#ifdef _WIN32
        {"C:\\v1.2\\study", OutputFormat::Dta, "C:\\v1.2\\study"},
#else
        {"/v1.2/study", OutputFormat::Dta, "/v1.2/study"},
#endif
        {"a.b.TXT", OutputFormat::Sav, "a.b.sav"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(main_window::SwapExtension(c.before, c.entry), c.after) << c.before;
}

// The shared texts and layout, as the window was drawn: each window's own
// tests check that it follows them.
TEST(MainWindow, TextsDialogsAndLayout) {
    EXPECT_STREQ(main_window::kFormCaption, "Quentra 1.0");
    EXPECT_STREQ(main_window::kApplicationTitle, "Quentra");
    EXPECT_STREQ(main_window::TitleText(),
                 "Quentra: Convert EpiData notes file into tab-delimited text file");
    EXPECT_EQ(main_window::kLeft, 135);
    EXPECT_EQ(main_window::kTop, 168);
    EXPECT_EQ(main_window::kClientWidth, 792);
    EXPECT_EQ(main_window::kClientHeight, 369);

    const struct {
        const char *name;
        int left, top, width, height;
        const char *caption;
        int fontHeight;
        bool courier;
    } layout[] = {
        {"Label7", 182, 22, 435, 16, "Quentra: Convert EpiData notes file into tab-delimited text file", 13,
         false},
        {"Button1", 23, 60, 116, 26, "EpiData &notes file", 11, false},
        {"Label5", 145, 66, 621, 26, "", 11, false},
        {"Button2", 23, 105, 116, 26, "&Output file", 11, false},
        {"Label6", 145, 111, 621, 26, "", 11, false},
        {"Label8", 23, 150, 745, 146, "", 11, true},
        {"Button3", 23, 315, 146, 35, "&Start conversion", 13, false},
        {"Button4", 190, 315, 101, 35, "&Exit", 13, false},
    };
    ASSERT_EQ(main_window::kControls.size(), std::size(layout));
    for (std::size_t i = 0; i < std::size(layout); ++i) {
        const main_window::Control &control = main_window::kControls[i];
        SCOPED_TRACE(layout[i].name);
        EXPECT_STREQ(control.name, layout[i].name);
        EXPECT_EQ(control.kind, layout[i].name[0] == 'B' ? main_window::ControlKind::Button
                                                         : main_window::ControlKind::Label);
        EXPECT_EQ(control.left, layout[i].left);
        EXPECT_EQ(control.top, layout[i].top);
        EXPECT_EQ(control.width, layout[i].width);
        EXPECT_EQ(control.height, layout[i].height);
        EXPECT_STREQ(control.caption, layout[i].caption);
        EXPECT_EQ(control.fontHeight, layout[i].fontHeight);
        EXPECT_EQ(control.face,
                  layout[i].courier ? main_window::Face::CourierNew : main_window::Face::SansSerif);
    }

    EXPECT_STREQ(main_window::kOpenDialogTitle, "read EpiData .not file");
    EXPECT_STREQ(main_window::kOpenFilter[0].name, "EpiData .not file");
    EXPECT_STREQ(main_window::kOpenFilter[0].pattern, "*.not*");
    EXPECT_STREQ(main_window::kOpenFilter[1].name, "all files");
    EXPECT_STREQ(main_window::kOpenFilter[1].pattern, "*.*");

    EXPECT_STREQ(main_window::kSaveDialogTitle, "output file");
    const struct {
        const char *name, *pattern;
        OutputFormat format;
    } save[] = {
        {"tab-delimited text", "*.txt", OutputFormat::Tsv}, {"Excel workbook", "*.xlsx", OutputFormat::Xlsx},
        {"CSV, UTF-8", "*.csv", OutputFormat::Csv},         {"Stata dataset", "*.dta", OutputFormat::Dta},
        {"SPSS dataset", "*.sav", OutputFormat::Sav},
    };
    ASSERT_EQ(main_window::kSaveFilter.size(), std::size(save));
    for (std::size_t i = 0; i < std::size(save); ++i) {
        EXPECT_STREQ(main_window::kSaveFilter[i].name, save[i].name);
        EXPECT_STREQ(main_window::kSaveFilter[i].pattern, save[i].pattern);
        EXPECT_EQ(main_window::kSaveFilter[i].format, save[i].format);
        EXPECT_EQ(std::string("*.") + main_window::kSaveFilter[i].extension, save[i].pattern);
        EXPECT_EQ(main_window::SaveEntryIndex(save[i].format), i);
    }
}

TEST(MainWindow, ClipboardTextAndFailureReports) {
    EXPECT_EQ(main_window::ClipboardText("a\rb\r\rc", "\r\n"), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(main_window::ClipboardText(std::string("a\0\rb", 4), "\n"), std::string("a\0\nb", 4));
    EXPECT_EQ(main_window::ClipboardText("", "\n"), "");

    EXPECT_EQ(main_window::FailureOf([] {}), std::nullopt);
    EXPECT_EQ(main_window::FailureOf([] { throw std::bad_alloc(); }), "Out of memory.");
    EXPECT_EQ(main_window::FailureOf([] { throw std::runtime_error("Datei nicht gefunden"); }),
              "Datei nicht gefunden.");
    EXPECT_EQ(main_window::FailureOf([] { throw std::logic_error("Stop!"); }), "Stop!");
    // The output's failure is its text alone; the temporary folder's names
    // the folder, which the output's name would not.
    EXPECT_EQ(main_window::FailureOf([] { throw quentra::FileFailure(28, "E/A-Fehler 28", "out.csv"); }),
              "E/A-Fehler 28.");
    EXPECT_EQ(main_window::FailureOf([] {
                  throw quentra::TemporaryFolderFileFailure(
                      quentra::platform::TemporaryFolderFailure(28, "/tmp/x"));
              }),
              "temporary folder /tmp/x: E/A-Fehler 28.");
}

TEST(DroppedNotesFile, TakesTheFirstThatIsNoFolder) {
    quentra::test::TempDir dir;
    std::string file = dir.File("study.not");
    quentra::test::WriteFile(file, "x");
    EXPECT_EQ(quentra::DroppedNotesFile({dir.Path(), file, dir.File("other.not")}), file);
    EXPECT_EQ(quentra::DroppedNotesFile({dir.File("missing.not")}), dir.File("missing.not"));
    EXPECT_EQ(quentra::DroppedNotesFile({dir.Path()}), std::nullopt);
    EXPECT_EQ(quentra::DroppedNotesFile({}), std::nullopt);
}

} // namespace
