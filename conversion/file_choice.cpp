// SPDX-License-Identifier: MIT
#include "conversion/file_choice.h"

#include "conversion/file_names.h"
#include "conversion/platform.h"

namespace quentra {

const char kSpecifyNotesFileMessage[] = "Specify the EpiData notes file!";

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
    window.SetCaption(Label::Label6, std::string());
    window.SetSummary(std::string());
    window.MoveFocus(Button::Button2);
}

bool FileChoice::MayChooseOutputFile(MainWindowOperations &window) {
    if (!outputFileName_.empty())
        return true;
    window.ShowMessage(kSpecifyNotesFileMessage);
    window.MoveFocus(Button::Button1);
    return false;
}

void FileChoice::TakeOutputFile(MainWindowOperations &window, const std::optional<std::string> &chosen) {
    if (chosen)
        outputFileName_ = *chosen;
    if (window.Caption(Label::Label6) == outputFileName_)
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
