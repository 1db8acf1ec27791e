// SPDX-License-Identifier: MIT
// The file choice of the main window, written once for every window
// toolkit: the four path strings, and what taking a notes file (from the
// open dialog or dropped on the window) and accepting an output file do to
// the labels and the focus. The toolkit supplies only the dialogs, the
// drawing and the message box.
#pragma once

#include "conversion/formats/output_formats.h"
#include "window/conversion_run.h"

#include <optional>
#include <string>
#include <vector>

namespace quentra {

// What the file choice asks of the window, beyond what a run asks.
class MainWindowOperations : public WindowOperations {
  public:
    // Sets what Label5 (the notes file) or Label6 (the output file) shows.
    virtual void SetCaption(Label label, const std::string &text) = 0;
};

// The four path strings, 8-bit text as the platform's file functions take
// them, empty until a notes file is taken.
class FileChoice {
  public:
    // Button1: the open dialog was confirmed with `chosen`, or cancelled
    // (nullopt). A file other than the one Label5 shows is taken: Label5
    // shows it, the default output name is proposed, Label6 and the summary
    // are emptied and the focus goes to Button2. Otherwise nothing changes.
    void TakeNotesFile(MainWindowOperations &window, const std::optional<std::string> &chosen);

    // Button2, before its dialog: false, after the message and a focus move
    // to Button1, while no notes file is taken; the dialog is then not
    // opened.
    bool MayChooseOutputFile(MainWindowOperations &window);
    // Button2: the save dialog, opened on OutputFileName() in NotesFolder()
    // with the entry of OutputFormat() selected, was confirmed with `chosen`
    // in the entry of `entry`, or cancelled (nullopt), which accepts the
    // current name and format. A confirmed name's extension decides the
    // format when it is one of the entries' (in any letter case), else the
    // entry does; a name without an extension gets the entry's. A name
    // other than the one Label6 shows, or another format, is accepted:
    // Label6 shows the name, the summary is emptied and the focus goes to
    // Button3.
    void TakeOutputFile(MainWindowOperations &window, const std::optional<std::string> &chosen,
                        formats::OutputFormat entry = formats::OutputFormat::Tsv);

    const std::string &NotesFileName() const { return notesFileName_; }
    const std::string &NotesFolder() const { return notesFolder_; }
    const std::string &NotesBaseName() const { return notesBaseName_; }
    const std::string &OutputFileName() const { return outputFileName_; }
    // What the output file is written as: tab-delimited text for the
    // proposal, until the save dialog chooses another.
    formats::OutputFormat OutputFormat() const { return outputFormat_; }

  private:
    std::string notesFileName_;
    std::string notesFolder_;
    std::string notesBaseName_;
    std::string outputFileName_;
    formats::OutputFormat outputFormat_ = formats::OutputFormat::Tsv;
};

// The notes file among the names dropped on the window: the first one that
// is not a folder; nullopt when there is none, and the drop is ignored.
std::optional<std::string> DroppedNotesFile(const std::vector<std::string> &dropped);

} // namespace quentra
