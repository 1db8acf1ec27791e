// SPDX-License-Identifier: MIT
// Note entry lines and the rows they become.
//
// Every note entry of a notes file becomes one tab-delimited row of five
// columns (data file, time, record number or key value, field, note), under
// a header row of the file's reading mode; beside every row the parser keeps
// the record number or key value that the summary counts.
#pragma once

#include "conversion/byte_store.h"
#include "conversion/entry_scan.h"
#include "conversion/line_reader.h"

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

    // One word per row: the record number where it lies in 0..kWide - 1,
    // else kWide, the number then kept in WideNumbers(). Nearly every
    // record number is small, so a row costs two bytes.
    static constexpr std::uint16_t kWide = 0xFFFF;
    const WordArray &RecordNumbers() const { return recordNumbers_; }
    // The rows whose number is not a word, with their numbers, in row order.
    const std::vector<std::pair<std::size_t, std::int64_t>> &WideNumbers() const { return wideNumbers_; }
    // The record number or key value of row `row`, read as a number.
    std::int64_t RecordNumber(std::size_t row) const;
    // In key-field mode, the key texts of the rows, each as its length (a
    // byte per 7 bits, low first, the top bit marking that more follow)
    // and its bytes; a key that is the one before it is left out, as the
    // summary counts distinct keys only.
    const std::string &KeyTexts() const { return keyTexts_; }
    void AddKeyText(std::string_view key);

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
    std::size_t AddRow(const EntryColumns &columns, std::int64_t recordNumber);
    // Gives back the memory of bytes [from, to) of Bytes(), which are not
    // read again.
    void DiscardBytes(std::size_t from, std::size_t to) { bytes_.Discard(from, to); }
    // Adds `line` to the last row, as it is.
    void AppendToLastRow(std::string_view line) {
        if (keepColumns_)
            continuations_.push_back(bytes_.Size());
        bytes_.Append(line);
    }
    // Where in Bytes() each continuation line begins, in order; only while
    // KeepColumns is on. The table formats part the note's lines there.
    const std::vector<std::size_t> &Continuations() const { return continuations_; }
    // Whether "; " ends the entry line's part of row `row`'s note (rows
    // added while KeepColumns was on).
    bool NoteEnd(std::size_t row) const { return lengths_[kKept * row + 3] != 0; }

  private:
    void KeepLengths(std::size_t time, std::size_t record, std::size_t field, bool noteEnd);

    ByteStore bytes_;
    WordArray recordNumbers_;
    std::vector<std::pair<std::size_t, std::int64_t>> wideNumbers_;
    std::string keyTexts_;
    std::size_t lastKeyAt_ = 0, lastKeySize_ = 0;
    bool hasKey_ = false;
    std::vector<std::size_t> continuations_;
    // Three lengths per row, a byte each, and whether "; " ends the note;
    // kLong marks a row whose lengths do not all fit, kept whole in
    // longRows_, in row order. Columns are short in every notes file
    // written by data entry, so a row costs four bytes.
    static constexpr std::uint8_t kLong = 0xFF;
    static constexpr std::size_t kKept = 4;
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
