// SPDX-License-Identifier: MIT
#include "conversion/file_choice.h"
#include "test_support.h"

#include <gtest/gtest.h>

using quentra::Button;
using quentra::FileChoice;
using quentra::Label;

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
