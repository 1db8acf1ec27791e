// SPDX-License-Identifier: MIT
#include "conversion/conversion_run.h"

#include "conversion/line_reader.h"
#include "conversion/platform.h"
#include "conversion/summary.h"

#include <optional>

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

struct FileOutput::File {
    explicit File(const std::string &name) : file(name) {}
    platform::OutputFile file;
};

FileOutput::FileOutput() = default;
FileOutput::~FileOutput() = default;
void FileOutput::Open(const std::string &outputFileName) { file_ = std::make_unique<File>(outputFileName); }
void FileOutput::Write(std::string_view bytes) { file_->file.Write(bytes.data(), bytes.size()); }
void FileOutput::Close() {
    file_->file.Close();
    file_.reset();
}

RunEnd ConversionRun::Run(WindowOperations &window, const std::string &notesFileName,
                          const std::string &outputFileName, const RunStreams &streams) {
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

    RunEnd end = Convert(window, notesFileName, outputFileName, streams);
    if (end == RunEnd::Converted)
        window.MoveFocus(Button::Button4);
    return end;
}

RunEnd ConversionRun::Convert(WindowOperations &window, const std::string &notesFileName,
                              const std::string &outputFileName, const RunStreams &streams) {
    // Both files close, and the priority returns to normal, on every way
    // out below, failures included: the scopes end in reverse order.
    platform::HighPriorityScope priority;
    pieces_.Clear();
    recordNumbers_.clear();
    {
        std::optional<platform::InputFile> notes;
        std::optional<FileSource> file;
        if (!streams.input) {
            notes.emplace(notesFileName);
            file.emplace(*notes);
        }
        ChunkReader chunks(streams.input ? *streams.input : static_cast<ByteSource &>(*file), chunkSize_);
        ByteStore chunk;
        LineReader reader(chunks, chunk);

        std::string_view first = reader.AtEnd() ? std::string_view() : reader.ReadLine();
        if (first.substr(0, kNotesFileMark.size()) != kNotesFileMark) {
            window.ShowMessage(NotNotesFileMessage(notesFileName));
            return RunEnd::NotNotesFile;
        }
        parser_.BeginEntryLines(first.substr(kNotesFileMark.size()));
        reader.ReadLine(); // the second line is never looked at

        // Line by line up to the first entry, which fixes the mode; the
        // lines after it in pieces.
        while (!reader.AtEnd()) {
            std::string_view line = reader.ReadLine();
            if (!line.empty() && !parser_.ParseNoteLine(line)) {
                window.ShowMessage(NotNotesFileMessage(notesFileName));
                return RunEnd::NotNotesFile;
            }
            if (parser_.RowCount() > 0) {
                pieces_.Parse(chunks, chunk, reader.TakeRest(), parser_);
                break;
            }
        }
        if (notes)
            notes->Close();
    }
    pieces_.GatherRecordNumbers(recordNumbers_);
    if (RowCount() == 0) {
        window.ShowMessage(NoEntriesMessage(notesFileName));
        return RunEnd::NoEntries;
    }

    window.SetSummary(BuildSummaryText(
        {parser_.RecFileName(), parser_.FirstNoteTime(), pieces_.LastNoteTime(), parser_.RecordLabel()},
        recordNumbers_));

    FileOutput file;
    OutputWriter &output = streams.output ? *streams.output : file;
    output.Open(outputFileName);
    for (const RowPiece &piece : pieces_.Pieces())
        if (!piece.Bytes().empty())
            output.Write(piece.Bytes());
    output.Write("\r\n");
    output.Close();
    return RunEnd::Converted;
}

} // namespace quentra
