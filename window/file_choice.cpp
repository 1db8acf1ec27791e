// SPDX-License-Identifier: MIT
#include "window/file_choice.h"

#include "conversion/platform/file_names.h"
#include "window/main_window.h"
#include "window/window_texts.h"

#include <utility>

namespace quentra {

void FileChoice::TakeNotesFile(MainWindowOperations &window, const std::optional<std::string> &chosen) {
    if (chosen)
        notesFileName_ = *chosen;
    // Byte for byte: the same path in another letter case is another file.
    if (window.Caption(Label::Label5) == notesFileName_)
        return;
    window.SetCaption(Label::Label5, notesFileName_);
    SplitFileName split = SplitNotesFileName(notesFileName_);
    notesFolder_ = split.folder;
    notesBaseName_ = split.name;
    outputFileName_ = DefaultOutputFileName(notesFolder_ + notesBaseName_);
    outputFormat_ = formats::OutputFormat::Tsv; // the proposal's ".txt"
    window.SetCaption(Label::Label6, std::string());
    window.SetSummary(std::string());
    window.MoveFocus(Button::Button2);
}

bool FileChoice::MayChooseOutputFile(MainWindowOperations &window) {
    if (!outputFileName_.empty())
        return true;
    window.ShowMessage(main_window::kSpecifyNotesFileMessage);
    window.MoveFocus(Button::Button1);
    return false;
}

void FileChoice::TakeOutputFile(MainWindowOperations &window, const std::optional<std::string> &chosen,
                                formats::OutputFormat entry) {
    bool formatChanged = false;
    if (chosen) {
        main_window::OutputChoice confirmed = main_window::ConfirmedOutput(*chosen, entry);
        outputFileName_ = std::move(confirmed.fileName);
        formatChanged = confirmed.format != outputFormat_;
        outputFormat_ = confirmed.format;
    }
    // The same name in another format is another output.
    if (window.Caption(Label::Label6) == outputFileName_ && !formatChanged)
        return;
    window.SetCaption(Label::Label6, outputFileName_);
    window.SetSummary(std::string());
    window.MoveFocus(Button::Button3);
}

std::optional<std::string> DroppedNotesFile(const std::vector<std::string> &dropped) {
    for (const std::string &name : dropped)
        if (!name.empty() && !platform::IsFolder(name))
            return name;
    return std::nullopt;
}

} // namespace quentra
