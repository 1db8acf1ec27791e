// SPDX-License-Identifier: MIT
#include "conversion/conversion.h"

#include "conversion/replacing_output.h"
#include "conversion/summary.h"

#include <cerrno>
#include <optional>
#include <stdexcept>

namespace quentra {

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

SameFileFailure::SameFileFailure(const std::string &outputFileName)
    : FileFailure(EINVAL, kOutputIsNotesFileText, outputFileName) {}

void RefuseOutputOverNotes(const std::string &notesFileName, const std::string &outputFileName) {
    if (platform::SameExistingFile(notesFileName, outputFileName))
        throw SameFileFailure(outputFileName);
}

// The rows of a conversion as the table formats take them: the columns
// where the parser found them in its pieces.
class NotesConversion::PieceRows : public formats::Rows {
  public:
    explicit PieceRows(NotesConversion &conversion) : conversion_(conversion) {
        const EntryLineParser &parser = conversion.parser_;
        label_ = parser.IsRecordMode() ? std::string("record") : parser.RecordLabel();
    }
    formats::RowCells Header() const override { return {"recfile", "time", label_, "field", "note"}; }
    bool RecordMode() const override { return conversion_.parser_.IsRecordMode(); }
    std::size_t Count() const override { return conversion_.pieces_.EntryRowCount(); }
    // The last pass gives each piece's memory back once its rows are
    // visited, so that a writer's own copy of the table grows as the rows'
    // memory shrinks.
    void ForEach(const std::function<void(const formats::RowCells &)> &visit, bool last) const override {
        conversion_.pieces_.ForEachRow(visit, last);
    }

  private:
    NotesConversion &conversion_;
    std::string label_;
};

NotesConversion::NotesConversion(std::size_t chunkSize) : chunkSize_(chunkSize) {}

const formats::Rows &NotesConversion::Rows() const { return *rows_; }

std::optional<Stop> NotesConversion::Read(const std::string &notesFileName, bool keepColumns,
                                          ByteSource *source) {
    pieces_.Clear();
    rowCount_ = 0;
    summary_.clear();
    rows_.reset();
    try {
        // The notes file closes on every way out, failures included.
        std::optional<platform::InputFile> notes;
        std::optional<FileSource> file;
        if (!source) {
            notes.emplace(notesFileName);
            file.emplace(*notes);
        }
        ChunkReader chunks(source ? *source : static_cast<ByteSource &>(*file), chunkSize_);
        ByteStore chunk;
        LineReader reader(chunks, chunk);

        std::string_view first = reader.AtEnd() ? std::string_view() : reader.ReadLine();
        if (first.substr(0, kNotesFileMark.size()) != kNotesFileMark)
            return Stop::NotNotesFile;
        parser_.BeginEntryLines(first.substr(kNotesFileMark.size()), keepColumns);
        reader.ReadLine(); // the second line is never looked at

        // Line by line up to the first entry, which fixes the mode; the
        // lines after it in pieces.
        while (!reader.AtEnd()) {
            std::string_view line = reader.ReadLine();
            if (!line.empty() && !parser_.ParseNoteLine(line))
                return Stop::NotNotesFile;
            if (parser_.RowCount() > 0) {
                pieces_.Parse(chunks, chunk, reader.TakeRest(), parser_);
                break;
            }
        }
        if (notes)
            notes->Close();
    } catch (const IoFailure &failure) {
        throw FileFailure(failure, notesFileName);
    }
    for (const RowPiece &piece : pieces_.Pieces())
        rowCount_ += piece.rowsTo - piece.rowsFrom;
    if (rowCount_ == 0)
        return Stop::NoEntries;
    summary_ = BuildSummaryText(
        {parser_.RecFileName(), parser_.FirstNoteTime(), pieces_.LastNoteTime(), parser_.RecordLabel()},
        rowCount_ - 1, pieces_.Cases(!parser_.IsRecordMode()));
    rows_ = std::make_unique<PieceRows>(*this);
    return std::nullopt;
}

void NotesConversion::WriteText(OutputWriter &sink, const std::string &outputFileName) {
    if (pieces_.Released())
        throw std::logic_error("the rows were given back after their last pass");
    try {
        sink.Open(outputFileName);
        for (const RowPiece &piece : pieces_.Pieces())
            if (!piece.Bytes().empty())
                sink.Write(piece.Bytes());
        sink.Write("\r\n");
        sink.Close();
    } catch (const FileFailure &) {
        throw;
    } catch (const IoFailure &failure) {
        throw FileFailure(failure, outputFileName);
    }
}

formats::FormatReport NotesConversion::Write(const OutputOptions &options, OutputWriter &sink,
                                             const std::string &outputFileName) {
    if (options.format == formats::OutputFormat::Tsv) {
        WriteText(sink, outputFileName);
        return {};
    }
    // Unless told, the notes are in the code page of the system they were
    // written on: its ANSI code page on Windows, elsewhere the one Windows
    // gives the user's language.
    const formats::CodePage fallback =
        options.codePage ? formats::CodePage() : formats::CodePage::SystemDefault();
    const formats::CodePage &codePage = options.codePage ? *options.codePage : fallback;
    if (!parser_.OutputRows().KeepsColumns())
        throw std::logic_error("a table format needs the rows read with their columns");
    // Whether the default code page decodes anything of its own, looked
    // at before the writer's last pass gives the rows back.
    const bool byDefault = !options.codePage && AnyByteAbove127();
    try {
        formats::FormatReport report =
            formats::WriteRows(options.format, codePage, Rows(), sink, outputFileName);
        report.codePage = codePage.Name();
        if (byDefault)
            report.defaultCodePage = report.codePage;
        return report;
    } catch (const FileFailure &) {
        throw;
    } catch (const IoFailure &failure) {
        throw FileFailure(failure, outputFileName);
    }
}

bool NotesConversion::AnyByteAbove127() const {
    for (const RowPiece &piece : pieces_.Pieces())
        for (char c : piece.Bytes())
            if (static_cast<unsigned char>(c) > 127)
                return true;
    return false;
}

formats::FormatReport NotesConversion::WriteFile(const OutputOptions &options,
                                                 const std::string &outputFileName) {
    // Every format, tab-delimited text too, replaces an existing output
    // only when whole.
    ReplacingFileOutput file;
    return Write(options, file, outputFileName);
}

} // namespace quentra
