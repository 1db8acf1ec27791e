// SPDX-License-Identifier: MIT
// The rows of a run as the parser writes them: the output's bytes in one
// contiguous store, beside each row its record number and, for the table
// formats, where its columns end.
#pragma once

#include "conversion/reading/byte_store.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quentra {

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

} // namespace quentra
