#include "conversion/conversion_run.h"

#include "conversion/line_reader.h"
#include "conversion/platform.h"
#include "conversion/summary.h"

namespace quentra {

const char kSpecifyNotesAndOutputMessage[] = "Specify EpiData notes file and output file!";
const char kSpecifyOutputMessage[] = "Specify output file!";

std::string NotNotesFileMessage(const std::string &notesFileName) {
    return "File \"" + notesFileName +
           "\"\ris not an original EpiData .not-file for data entry notes!\r\rConversion stopped.";
}

std::string NoEntriesMessage(const std::string &notesFileName) {
    return "There are no entries in the notes file \r" + notesFileName + "!\r\rConversion stopped.";
}

namespace {

constexpr std::string_view kNotesFileMark = "Data entry notes for ";

class FileSource : public ByteSource {
  public:
    explicit FileSource(platform::InputFile &file) : file_(file) {}
    std::size_t Read(char *buffer, std::size_t size) override { return file_.Read(buffer, size); }

  private:
    platform::InputFile &file_;
};

} // namespace

RunEnd ConversionRun::Run(WindowOperations &window, const std::string &notesFileName,
                          const std::string &outputFileName) {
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

    RunEnd end = Convert(window, notesFileName, outputFileName);
    if (end == RunEnd::Converted)
        window.MoveFocus(Button::Button4);
    return end;
}

RunEnd ConversionRun::Convert(WindowOperations &window, const std::string &notesFileName,
                              const std::string &outputFileName) {
    // Both files close, and the priority returns to normal, on every way
    // out below, failures included: the scopes end in reverse order.
    platform::HighPriorityScope priority;
    {
        platform::InputFile notes(notesFileName);
        FileSource source(notes);
        LineReader reader(source, readBufferSize_);
        // Lines too long for the read buffer are gathered in the row
        // store's spare room; an earlier run's rows are never read again.
        ByteStore &staging = parser_.OutputRows().Staging();
        parser_.OutputRows().Clear();

        std::string_view first = reader.AtEnd() ? std::string_view() : reader.ReadLine(staging);
        if (first.substr(0, kNotesFileMark.size()) != kNotesFileMark) {
            window.ShowMessage(NotNotesFileMessage(notesFileName));
            return RunEnd::NotNotesFile;
        }
        parser_.BeginEntryLines(first.substr(kNotesFileMark.size()));
        reader.ReadLine(staging); // the second line is never looked at

        while (!reader.AtEnd()) {
            std::string_view line = reader.ReadLine(staging);
            if (!line.empty() && !parser_.ParseNoteLine(line)) {
                window.ShowMessage(NotNotesFileMessage(notesFileName));
                return RunEnd::NotNotesFile;
            }
        }
        notes.Close();
    }
    if (parser_.RowCount() == 0) {
        window.ShowMessage(NoEntriesMessage(notesFileName));
        return RunEnd::NoEntries;
    }

    RowStore &rows = parser_.OutputRows();
    window.SetSummary(BuildSummaryText(
        {parser_.RecFileName(), parser_.FirstNoteTime(), parser_.LastNoteTime(), parser_.RecordLabel()},
        rows.RecordNumbers()));

    platform::OutputFile output(outputFileName);
    std::string_view bytes = rows.Bytes();
    output.Write(bytes.data(), bytes.size());
    output.Write("\r\n", 2);
    output.Close();
    return RunEnd::Converted;
}

} // namespace quentra
