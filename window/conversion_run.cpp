// SPDX-License-Identifier: MIT
#include "window/conversion_run.h"

#include "conversion/platform/commit_signals.h"
#include "conversion/platform/priority.h"
#include "window/assistive_texts.h"
#include "window/window_texts.h"

namespace quentra {

namespace {

// A notice as a line of its own in a message box: capital first, full stop
// last.
std::string ToSentence(std::string notice) {
    if (!notice.empty() && notice[0] >= 'a' && notice[0] <= 'z')
        notice[0] = static_cast<char>(notice[0] - 'a' + 'A');
    return notice + ".";
}

} // namespace

RunEnd ConversionRun::Run(WindowOperations &window, const std::string &notesFileName,
                          const std::string &outputFileName, const OutputOptions &options) {
    if (window.Caption(Label::Label5).empty()) {
        window.ShowMessage(main_window::kSpecifyNotesAndOutputMessage);
        window.MoveFocus(Button::Button1);
        window.AnnounceStatus(main_window::kSpecifyNotesAndOutputMessage);
        return RunEnd::NotReady;
    }
    if (window.Caption(Label::Label6).empty()) {
        window.ShowMessage(main_window::kSpecifyOutputMessage);
        window.MoveFocus(Button::Button2);
        window.AnnounceStatus(main_window::kSpecifyOutputMessage);
        return RunEnd::NotReady;
    }
    RefuseOutputOverNotes(notesFileName, outputFileName);

    // A signal that comes once the output is replaced ends the program
    // only after the window shows the run's success.
    platform::SignalsAfterCommit afterCommit;
    formats::FormatReport report;
    // What replacing the output tells: a wait for another program in the
    // summary area while it lasts (the window cannot take input then), an
    // earlier run cut off in a message box.
    conversion_.SetOutputNotices([&](OutputNotice notice, const std::string &text) {
        if (notice == OutputNotice::Waiting)
            window.SetSummary(conversion_.Summary() + "\r\r" + ToSentence(text));
        else if (notice == OutputNotice::Released)
            window.SetSummary(conversion_.Summary());
        else
            window.ShowMessage(ToSentence(text));
    });
    {
        // The priority returns to normal on every way out, failures
        // included.
        platform::HighPriorityScope priority;
        if (std::optional<Stop> stop = conversion_.ConvertFile(notesFileName, options, outputFileName)) {
            const std::string message = StopMessage(*stop, notesFileName);
            window.ShowMessage(message);
            window.AnnounceStatus(main_window::StatusLine(message));
            return *stop == Stop::NoEntries ? RunEnd::NoEntries : RunEnd::NotNotesFile;
        }
        window.SetSummary(conversion_.Summary());
        report = conversion_.Finish();
    }
    // What the converter would tell after the output's name, told here in
    // one box.
    const std::vector<std::string> notices = ConversionNotices(options.format, report, false);
    if (!notices.empty()) {
        std::string text;
        for (const std::string &notice : notices)
            text += (text.empty() ? "" : "\r") + ToSentence(notice);
        window.ShowMessage(text);
    }
    window.MoveFocus(Button::Button4);
    // After the focus move: a screen reader tells the focused Exit button
    // first, and the gist then, instead of the gist cut short by the focus.
    window.AnnounceStatus(main_window::SummaryGist(conversion_.Summary()));
    afterCommit.Honour();
    return RunEnd::Converted;
}

} // namespace quentra
