// SPDX-License-Identifier: MIT
#include "conversion/conversion_run.h"

#include "conversion/platform.h"

namespace quentra {

const char kSpecifyNotesAndOutputMessage[] = "Specify EpiData notes file and output file!";
const char kSpecifyOutputMessage[] = "Specify output file!";

RunEnd ConversionRun::Run(WindowOperations &window, const std::string &notesFileName,
                          const std::string &outputFileName, const OutputOptions &options) {
    if (window.Caption(Label::Label5).empty()) {
        window.ShowMessage(kSpecifyNotesAndOutputMessage);
        window.MoveFocus(Button::Button1);
        return RunEnd::NotReady;
    }
    if (window.Caption(Label::Label6).empty()) {
        window.ShowMessage(kSpecifyOutputMessage);
        window.MoveFocus(Button::Button2);
        return RunEnd::NotReady;
    }
    RefuseOutputOverNotes(notesFileName, outputFileName);

    {
        // The priority returns to normal on every way out, failures
        // included.
        platform::HighPriorityScope priority;
        if (std::optional<Stop> stop =
                conversion_.Read(notesFileName, options.format != formats::OutputFormat::Tsv)) {
            window.ShowMessage(StopMessage(*stop, notesFileName));
            return *stop == Stop::NoEntries ? RunEnd::NoEntries : RunEnd::NotNotesFile;
        }
        window.SetSummary(conversion_.Summary());
        conversion_.WriteFile(options, outputFileName);
    }
    window.MoveFocus(Button::Button4);
    return RunEnd::Converted;
}

} // namespace quentra
