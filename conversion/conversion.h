// SPDX-License-Identifier: MIT
// A notes file's conversion as a library: read a notes file, writing its
// rows in a format as they come, into its summary, or a stop. The window's run
// and the converter both go through it.
#pragma once

#include "conversion/formats/above127_scan.h"
#include "conversion/formats/output_formats.h"
#include "conversion/formats/output_writer.h"
#include "conversion/formats/row_spool.h"
#include "conversion/formats/rows.h"
#include "conversion/messages.h"
#include "conversion/platform/failures.h"
#include "conversion/platform/spool_file.h"
#include "conversion/reading/entry_lines.h"
#include "conversion/reading/line_reader.h"
#include "conversion/reading/row_pieces.h"
#include "conversion/reading/summary.h"
#include "conversion/replacing_output.h"
#include "conversion/stop.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quentra {
namespace formats {
class CsvWriter;
class TableMeasure;
} // namespace formats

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

// A failure in the system's temporary folder, where the output is not at
// fault: its file name is "temporary folder " and the folder.
class TemporaryFolderFileFailure : public FileFailure {
  public:
    explicit TemporaryFolderFileFailure(const platform::TemporaryFolderFailure &failure);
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

// What the summary of a converted notes file says, as the notes file's
// bytes, for a reader that takes them one by one (the converter's JSON).
struct SummaryFacts {
    std::string recFileName;
    std::string firstNoteTime;
    std::string lastNoteTime;
    bool recordMode = true;
    std::string keyField; // empty in record mode
    std::size_t notes = 0;
    CaseRange cases;
};

// One notes file of a table made of several (NotesConversion::ConvertTable).
struct TableInput {
    std::string notesFileName;
    ByteSource *source = nullptr; // read instead of the named file when given
};

// What a table's run did with one of its notes files: converted (its own
// summary then in `summary` and `facts`), stopped, failed, or left unread
// because another file of the table stopped or failed.
struct TableFile {
    std::optional<Stop> stop;
    std::exception_ptr failure; // FileFailure, std::bad_alloc...
    bool read = false;          // converted (its rows are in the table)
    std::string summary;
    SummaryFacts facts;
};

// The refusal of a table whose notes files identify their records in two
// ways (record numbers and a key field, or two key fields): its rows would
// not share the third column. Names both files.
class TableModesDiffer : public std::runtime_error {
  public:
    TableModesDiffer(const std::string &first, const std::string &second);
    const std::string &First() const { return first_; }
    const std::string &Second() const { return second_; }

  private:
    std::string first_, second_;
};

// Throws SameFileFailure when `outputFileName` names the existing file
// `notesFileName` names, however both are spelled.
void RefuseOutputOverNotes(const std::string &notesFileName, const std::string &outputFileName);

// One notes file's conversion, in one pass: the rows go to the output as
// the notes file is read, so that memory does not grow with the file.
//
// The notes file is read in chunks of whole lines. The lines up to the
// first entry are parsed one by one, as they fix the mode; the lines after
// it in pieces, on several threads (see PieceStream), each piece handed on
// in file order once parsed: tab-delimited text goes to the output as it
// is, a table format's rows to a spool on disk that its writer reads back
// at Finish(). The summary is counted on the way.
//
// Convert, show the summary, then Finish: an output file is replaced only
// at Finish(), when whole; a stop, a failure, or a conversion destroyed
// before Finish() leaves an existing output as it was.
class NotesConversion {
  public:
    // Small enough that a chunk is still in the processor's cache when it
    // is parsed after reading.
    static constexpr std::size_t kChunkSize = std::size_t{1} << 18;

    // `chunkSize`: how many bytes a chunk of lines holds, more only for a
    // line longer than that; tests make it small. `threads`: how many
    // threads parse, 0 for as many as the machine has cores to spare.
    explicit NotesConversion(std::size_t chunkSize = kChunkSize, unsigned threads = 0);
    ~NotesConversion();
    NotesConversion(const NotesConversion &) = delete;
    NotesConversion &operator=(const NotesConversion &) = delete;

    // Reads the notes file `notesFileName`, or `source` when given (the
    // name then only names it), and writes its conversion in
    // `options.format` to `sink`, opened on `outputFileName`: tab-delimited
    // text as the notes file's bytes, each row followed by CR LF, is
    // written while reading (the sink is opened at the first entry); any
    // other format at Finish(). Nothing, when it was converted: Summary()
    // then holds the summary, and Finish() completes the output; else the
    // stop. An input failure throws FileFailure naming the notes file, once
    // the file is closed. An output failure is thrown by Finish(), after the
    // summary, as FileFailure naming the output.
    std::optional<Stop> Convert(const std::string &notesFileName, const OutputOptions &options,
                                OutputWriter &sink, const std::string &outputFileName,
                                ByteSource *source = nullptr);
    // The same to the file `outputFileName`, through a ReplacingFileOutput
    // of its own: an existing output is replaced only at Finish(), when the
    // new one is whole; a stop or a failure takes the unfinished one away.
    std::optional<Stop> ConvertFile(const std::string &notesFileName, const OutputOptions &options,
                                    const std::string &outputFileName, ByteSource *source = nullptr);

    // Reads several notes files, in order, into one table in
    // `options.format` with one header row and the rows of each file after
    // it (the data file column tells them apart), written to `sink` (null:
    // to the file `outputFileName`, replaced only when whole, as
    // ConvertFile). Before anything is written, every notes file but a
    // pipe or a device (or a `source`) is read up to its first entry: two
    // files of different modes or key fields throw TableModesDiffer; a
    // file that would stop or fail there leaves the table unwritten
    // (nothing read further), as does one that fails later. Gives one
    // TableFile per input. When every file was read, Summary() and Facts()
    // are the whole table's (its data files joined by ", ") and Finish()
    // completes the output; otherwise nothing is written and the output is
    // as it was.
    std::vector<TableFile> ConvertTable(const std::vector<TableInput> &inputs, const OutputOptions &options,
                                        OutputWriter *sink, const std::string &outputFileName);

    // Who hears what replacing the output file of ConvertFile or
    // ConvertTable tells
    // (waiting for another program, an earlier run cut off): from the next
    // ConvertFile on.
    void SetOutputNotices(OutputNotices notices) { outputNotices_ = std::move(notices); }

    // After a Convert that converted: the summary, lines split by CR.
    const std::string &Summary() const { return summary_; }
    // The same, piece by piece.
    const SummaryFacts &Facts() const { return facts_; }
    // The output rows, the header row included; 0 without entries.
    std::size_t RowCount() const { return counts_.RowCount(); }
    // The parser that met the first entry, which fixed the mode.
    const EntryLineParser &Parser() const { return parser_; }
    // After a Convert to a table format that converted, until Finish():
    // the rows with their columns. Not for csv to a file of ConvertFile or
    // ConvertTable, written as the rows are read.
    const formats::Rows &Rows() const;

    // Completes the output of the Convert that converted, once: the last
    // row's line end for tab-delimited text, the whole file for any other
    // format (through its writer), and closes the sink, which commits a
    // file. A table that the format cannot take throws
    // formats::FormatFailure with nothing written; an output failure
    // throws FileFailure naming the output.
    formats::FormatReport Finish();

  private:
    // Starts an output; reads one notes file into it (`first`: the first
    // of the output, whose header row is the output's); completes the
    // summary.
    void BeginOutput(const OutputOptions &options, OutputWriter &sink, const std::string &outputFileName);
    std::optional<Stop> ReadNotes(const std::string &notesFileName, ByteSource *source, bool first);
    void BuildSummary(const SummaryFacts &facts);
    std::optional<Stop> Run(const std::string &notesFileName, const OutputOptions &options,
                            OutputWriter &sink, const std::string &outputFileName, ByteSource *source);
    // Hands on one parsed piece: counted, then written or spooled.
    // `firstPiece`: the first of a notes file.
    void Take(const EntryLineParser &piece, bool firstPiece);
    // Forgets an unfinished output: a file of its own is taken away.
    void Discard();
    // Opens the csv written as the rows are read, its header row first.
    void StartCsv(const formats::RowCells &header);
    void CsvRow(const formats::RowCells &cells);

    std::size_t chunkSize_;
    unsigned threads_;
    EntryLineParser parser_;                  // up to the first entry, and its chunk's rest
    CaseCounts counts_;                       // the notes file's
    std::unique_ptr<CaseCounts> tableCounts_; // a table's of several notes files
    bool inTable_ = false;                    // reading one of several notes files
    bool laterFile_ = false;                  // a notes file after the output's first
    std::string lastNoteTime_;
    std::string summary_;
    SummaryFacts facts_;
    OutputOptions options_;
    OutputWriter *sink_ = nullptr;
    std::string outputFileName_;
    bool opened_ = false;                // the sink is open
    std::exception_ptr outputFailure_;   // the output's, thrown by Finish()
    bool finishable_ = false;            // a Convert converted, and Finish() has not been called
    std::unique_ptr<OutputWriter> file_; // the output of ConvertFile
    OutputNotices outputNotices_;
    std::unique_ptr<formats::RowSpool> spool_;
    std::unique_ptr<RowAssembler> assembler_;
    // The code page that the rows are decoded from as they are read.
    std::optional<formats::CodePage> codePage_;
    // dta and sav: the rows' shape, measured as they are spooled.
    std::unique_ptr<formats::TableMeasure> measure_;
    // csv to a file of its own is written as the rows are read, as
    // tab-delimited text is, not spooled: its writer (gone before the file
    // it writes to), the header's decoded names and the bytes above 127 of
    // the cells written.
    std::unique_ptr<formats::CsvWriter> csv_;
    std::vector<std::string> csvColumns_;
    formats::Above127Scan csvAbove127_;
};

} // namespace quentra
