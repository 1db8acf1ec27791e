// SPDX-License-Identifier: MIT
// Note entry lines and the rows they become.
//
// Every note entry of a notes file becomes one tab-delimited row of five
// columns (data file, time, record number or key value, field, note), under
// a header row of the file's reading mode; beside every row the parser keeps
// the record number or key value that the summary counts.
#pragma once

#include "conversion/reading/entry_scan.h"
#include "conversion/reading/line_reader.h"
#include "conversion/reading/row_store.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quentra {

// Reads a record or key text as a number; it never fails. Blanks ahead are
// skipped; then a signed decimal, a "$", "x", "X", "0x" or "0X" hexadecimal,
// or a plain decimal number is read in 64-bit arithmetic, up to 18 decimal
// or 15 hexadecimal digits (reading stops before a digit once the value is
// above 10^17 - 1 or 2^56 - 1). A number that runs to the end of the text
// keeps its sign; one cut short by any other byte gives the digits before
// it, unsigned.
std::int64_t ReadNumber(std::string_view text);

// Whether a key text counts as a number in the summary: decimal digits
// only, after leading blanks.
bool IsPlainNumberText(std::string_view text);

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
