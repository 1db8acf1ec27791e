// SPDX-License-Identifier: MIT
// A notes file's conversion as a library: read a notes file into its
// summary and rows, or a stop; write the rows in a format. The window's run
// and the converter both go through it.
#pragma once

#include "conversion/entry_lines.h"
#include "conversion/formats/output_formats.h"
#include "conversion/formats/rows.h"
#include "conversion/line_reader.h"
#include "conversion/messages.h"
#include "conversion/output_writer.h"
#include "conversion/platform.h"
#include "conversion/row_pieces.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quentra {

// Why a conversion stopped before writing anything.
enum class Stop {
    NotNotesFile, // the first line does not mark a notes file, or no line holds "  Field: "
    NoEntries,    // a notes file without a single entry
};

// An input or output failure, with the name of the file it concerns.
class FileFailure : public IoFailure {
  public:
    FileFailure(const IoFailure &failure, std::string fileName)
        : IoFailure(failure.ErrorNumber(), failure.what()), fileName_(std::move(fileName)) {}
    FileFailure(int errorNumber, const std::string &text, std::string fileName)
        : IoFailure(errorNumber, text), fileName_(std::move(fileName)) {}
    const std::string &FileName() const { return fileName_; }

  private:
    std::string fileName_;
};

// The refusal of an output that is one of the conversion's notes files:
// writing it would put the rows where the notes were.
class SameFileFailure : public FileFailure {
  public:
    explicit SameFileFailure(const std::string &outputFileName);
};

// The format of an output and the notes file's code page for the table
// formats; tab-delimited text takes the bytes as they are.
struct OutputOptions {
    formats::OutputFormat format = formats::OutputFormat::Tsv;
    const formats::CodePage *codePage = nullptr; // null: the system's default code page
};

// Throws SameFileFailure when `outputFileName` names the existing file
// `notesFileName` names, however both are spelled.
void RefuseOutputOverNotes(const std::string &notesFileName, const std::string &outputFileName);

// One notes file's conversion.
//
// The notes file is read in chunks of whole lines. The lines up to the
// first entry are parsed one by one, as they fix the mode; the lines after
// it in pieces, on several threads (see RowPieces). Reading returns once
// every thread has ended.
class NotesConversion {
  public:
    // Small enough that a chunk is still in the processor's cache when it
    // is parsed after reading.
    static constexpr std::size_t kChunkSize = std::size_t{1} << 18;

    // `chunkSize`: how many bytes a chunk of lines holds, more only for a
    // line longer than that; tests make it small.
    explicit NotesConversion(std::size_t chunkSize = kChunkSize);

    // Reads the notes file `notesFileName`, or `source` when given (the
    // name then only names it). Nothing, when it was converted: Summary()
    // and Rows() then hold the result; else the stop. `keepColumns`: the
    // rows keep their columns for a table format (Rows()). An input failure
    // throws FileFailure naming the notes file, once the file is closed.
    std::optional<Stop> Read(const std::string &notesFileName, bool keepColumns = true,
                             ByteSource *source = nullptr);

    // After a Read that converted: the summary, lines split by CR.
    const std::string &Summary() const { return summary_; }
    // The rows with their columns (when read with keepColumns).
    const formats::Rows &Rows() const;
    // The output rows, the header row included; 0 without entries.
    std::size_t RowCount() const { return rowCount_; }
    // The parser that met the first entry, which fixed the mode.
    const EntryLineParser &Parser() const { return parser_; }

    // Writes the rows to `sink`, opened on `outputFileName`: tab-delimited
    // text as the notes file's bytes, each row followed by CR LF; any other
    // format through its writer. An output failure throws FileFailure
    // naming the output; a table that the format cannot take throws
    // formats::FormatFailure with nothing written.
    formats::FormatReport Write(const OutputOptions &options, OutputWriter &sink,
                                const std::string &outputFileName);
    // The tab-delimited output, to `sink`.
    void WriteText(OutputWriter &sink, const std::string &outputFileName);
    // Writes the rows to the file `outputFileName`, in any format, through
    // a ReplacingOutputFile: an existing output is replaced only when the
    // new one is whole, so that a refused table, a failure or a stop leaves
    // it as it was.
    formats::FormatReport WriteFile(const OutputOptions &options, const std::string &outputFileName);

  private:
    class PieceRows;
    bool AnyByteAbove127() const;

    std::size_t chunkSize_;
    EntryLineParser parser_; // up to the first entry, then the reading thread's pieces
    RowPieces pieces_;       // the rows, in file order
    std::size_t rowCount_ = 0;
    std::string summary_;
    std::unique_ptr<formats::Rows> rows_;
};

} // namespace quentra
