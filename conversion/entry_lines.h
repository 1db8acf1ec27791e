// SPDX-License-Identifier: MIT
// Note entry lines and the rows they become.
//
// Every note entry of a notes file becomes one tab-delimited row of five
// columns (data file, time, record number or key value, field, note), under
// a header row of the file's reading mode; beside every row the parser keeps
// the 16-bit record number or key value that the summary counts.
#pragma once

#include "conversion/byte_store.h"
#include "conversion/entry_scan.h"
#include "conversion/line_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quentra {

// Reads a record or key text as a number; it never fails. Blanks ahead are
// skipped; then a signed decimal, a "$", "x", "X", "0x" or "0X" hexadecimal,
// or a plain decimal number is read in 32-bit arithmetic. A number that
// runs to the end of the text keeps its sign; one cut short by any other
// byte gives the digits before it, unsigned. The result is the low 16 bits.
std::uint16_t ReadNumber(std::string_view text);

// The record numbers of a run, one per output row, in memory that stays
// cheap to touch when they are millions.
using WordArray = std::vector<std::uint16_t, LargeBlockAllocator<std::uint16_t>>;

// The columns of an entry's row after the data file column.
struct EntryColumns {
    std::string_view time;
    std::string_view record;
    std::string_view field;
    std::string_view note;
    bool noteEnd = false; // "; " follows the note
};

// The output rows of a run, in one contiguous store: every row but the last
// is followed by CR LF, so that the stored bytes plus one final CR LF are
// the output file. No row holds a CR or an LF (lines are split at LF and
// lose their CRs), so the rows are exactly the pieces between the CR LFs.
class RowStore {
  public:
    // Empties the store for a run whose rows all name `recFileName`.
    void Clear(std::string_view recFileName);
    std::size_t RowCount() const { return recordNumbers_.size(); }
    // Rows 0 to RowCount() - 1, each but the last followed by CR LF.
    std::string_view Bytes() const { return bytes_.View(); }
    // The rows, without their line ends.
    std::vector<std::string_view> Rows() const;

    const WordArray &RecordNumbers() const { return recordNumbers_; }

    // Whether the rows added from now on keep where their columns end,
    // which the table formats need and tab-delimited text does not.
    void KeepColumns(bool keep) { keepColumns_ = keep; }
    bool KeepsColumns() const { return keepColumns_; }
    // The lengths of row `row`'s time, record and field columns; the data
    // file column is the run's data file name, and the note is the rest of
    // the row. Only for rows added while KeepColumns was on (zeros for the
    // header row).
    std::array<std::size_t, 3> ColumnLengths(std::size_t row) const;
    // The length of the data file's name, which begins every entry row.
    std::size_t RecFileNameSize() const { return rowLead_.size() - 3; }

    // The first row of every run; its record number is 0.
    void AddHeaderRow(std::string_view header);
    // Adds a row after the header row: the data file's name and the
    // columns, TAB-separated. Gives the place of the row's first byte in
    // Bytes().
    std::size_t AddRow(const EntryColumns &columns, std::uint16_t recordNumber);
    // Gives back the memory of bytes [from, to) of Bytes(), which are not
    // read again.
    void DiscardBytes(std::size_t from, std::size_t to) { bytes_.Discard(from, to); }
    // Adds `line` to the last row.
    void AppendToLastRow(std::string_view line) { bytes_.Append(line); }

  private:
    void KeepLengths(std::size_t time, std::size_t record, std::size_t field);

    ByteStore bytes_;
    WordArray recordNumbers_;
    // Three lengths per row, a byte each; kLong marks a row whose lengths
    // do not all fit, kept whole in longRows_, in row order. Columns are
    // short in every notes file written by data entry, so a row costs three
    // bytes.
    static constexpr std::uint8_t kLong = 0xFF;
    std::vector<std::uint8_t, LargeBlockAllocator<std::uint8_t>> lengths_;
    std::vector<std::pair<std::size_t, std::array<std::size_t, 3>>> longRows_;
    bool keepColumns_ = false;
    // CR LF, the data file's name and a TAB: how every entry's row begins,
    // the line end of the row before included.
    std::string rowLead_;
};

// The parser of the lines that follow a notes file's first two lines.
class EntryLineParser {
  public:
    // Starts a run: stores the data file's name, resets the parsing state
    // and empties the row store. `keepColumns`: the rows keep where their
    // columns end (RowStore::ColumnLengths), for the table formats.
    void BeginEntryLines(std::string_view recFileName, bool keepColumns = false);

    // Handles one non-empty line. False only when the first line handed
    // over holds no "  Field: ", so that the file is no notes file.
    bool ParseNoteLine(std::string_view line);
    // Handles the lines left in `lines` up to a Ctrl-Z at a line start,
    // once the mode is fixed: every line is scanned once, for its end and
    // for the first places of kLandmarks together.
    void ParseLines(ChunkLines &lines);
    // Handles one non-empty line, given the first places of kLandmarks.
    bool ParseNoteLine(std::string_view line, const FirstPlaces &places);
    // The bytes whose first places start the searches of an entry line:
    // those of "  Field: ", " Record", and "(", which opens a record number
    // or the key field's marker.
    static constexpr char kLandmarks[FirstPlaces::kCount] = {'F', 'R', '('};

    // Starts this parser on lines that follow those of `before`, which has
    // rows: the same data file and mode, and an empty row store whose bytes
    // continue the last row of `before`. So the lines after the first entry
    // can be cut into pieces, each parsed on its own, and the pieces' bytes
    // and record numbers, put one after another, are those of one parser.
    void ContinueFrom(const EntryLineParser &before);

    const RowStore &OutputRows() const { return rows_; }
    RowStore &OutputRows() { return rows_; }
    std::size_t RowCount() const { return rows_.RowCount(); }
    const std::string &RecFileName() const { return recFileName_; }
    const std::string &RecordLabel() const { return recordLabel_; }
    const std::string &EntryMarker() const { return entryMarker_; }
    std::string_view FirstNoteTime() const { return firstNoteTime_; }
    std::string_view LastNoteTime() const { return rows_.Bytes().substr(lastNoteTimeAt_, lastNoteTimeSize_); }
    bool IsRecordMode() const { return recordMode_; }

    static constexpr std::string_view kRecordLabel = "Record:";

  private:
    void FixMode(std::string_view line);
    void StartEntry(std::string_view line, std::size_t markerAt, const FirstPlaces &places);
    std::string HeaderRow() const;

    RowStore rows_;
    std::string recFileName_;
    std::string recordLabel_;
    std::string entryMarker_;
    std::size_t entryAnchor_ = 0;                     // the entry marker's first byte that is not a blank
    std::size_t entryLandmark_ = FirstPlaces::kCount; // which landmark that byte is
    bool recordMode_ = false;
    bool continued_ = false; // the rows begin in another parser's store
    std::string firstNoteTime_;
    std::size_t lastNoteTimeAt_ = 0; // in OutputRows().Bytes()
    std::size_t lastNoteTimeSize_ = 0;
};

} // namespace quentra
