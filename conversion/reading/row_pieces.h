// SPDX-License-Identifier: MIT
// The rows of the lines after a run's first entry, parsed in pieces of a
// chunk each on as many threads as the machine has cores to spare (up to
// four in all), and handed on in file order as each piece is done, so that
// a run holds a few chunks' rows at a time, whatever the file's size.
//
// Once the first entry has fixed the mode, every line is an entry line or
// continues the row before it, whatever the lines around it hold. So the
// chunks after it can be parsed side by side, each thread into a row store
// of its own; the output is those pieces one after another, in file order.
#pragma once

#include "conversion/formats/rows.h"
#include "conversion/reading/byte_store.h"
#include "conversion/reading/entry_lines.h"
#include "conversion/reading/line_reader.h"
#include "conversion/reading/summary.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quentra {

// How often each record number that is a word occurs, by value. The range of the
// values counted is kept too, so that adding tables up, reading them out
// and emptying them take as many steps as the values met, not 65,536.
class ValueCounts {
  public:
    ValueCounts() : of_(kValues) {}
    void Add(std::uint16_t value) {
        ++of_[value];
        lowest_ = std::min<std::size_t>(lowest_, value);
        highest_ = std::max<std::size_t>(highest_, value);
    }
    std::size_t Of(std::size_t value) const { return of_[value]; }
    // The range of the values counted; lowest above highest when none is.
    std::size_t Lowest() const { return lowest_; }
    std::size_t Highest() const { return highest_; }
    void Clear();

  private:
    static constexpr std::size_t kValues = std::size_t{1} << 16;
    // 512 KiB: one large page to touch, not 128 small ones.
    std::vector<std::size_t, LargeBlockAllocator<std::size_t>> of_;
    std::size_t lowest_ = kValues; // above highest_ while nothing is counted
    std::size_t highest_ = 0;
};

// What the summary needs of a run's rows, counted as they go by, so that
// the rows need not be kept: how many there are, the distinct record
// numbers or key texts, the last note's time. Memory grows with the cases,
// not with the notes.
class CaseCounts {
  public:
    // Starts a run; `keyMode`: the rows carry key texts (key-field mode).
    void Begin(bool keyMode);
    // Counts the rows of `rows`, a piece that follows those counted so far.
    // `skipHeader`: the piece begins with a header row not to be counted
    // (the first piece of a further notes file of one table).
    void Add(const RowStore &rows, bool skipHeader = false);
    // The output rows counted, the header row included.
    std::size_t RowCount() const { return rowCount_; }
    // The cases and their range: the distinct nonzero record numbers or
    // key values of the entry rows, or in key-field mode, where a key is a
    // text other than a number, the distinct non-empty key texts.
    CaseRange Cases() const;

  private:
    bool keyMode_ = false;
    std::size_t rowCount_ = 0;
    ValueCounts words_;           // record numbers that are words, the header row's 0 too
    std::set<std::int64_t> wide_; // the distinct others
    // The distinct non-empty key texts. A number is written the plain way
    // (no leading blanks or zeros) in one way only, so such texts are kept
    // as numbers, a bit each, not as hashed strings: most key fields hold
    // numbers.
    std::vector<std::uint64_t> plainBits_; // the plain numbers below 65,536
    std::size_t plainCount_ = 0;           // the bits set
    std::set<std::int64_t> plainWide_;     // the other plain numbers
    std::unordered_set<std::string> keys_; // the other texts
    std::string lowestKey_, highestKey_;   // their range, in byte order
    bool textKey_ = false;                 // a key that is no number was met
};

// The table rows of a run's pieces, gathered as the pieces come in file
// order: each row's five columns where the parser found them, its note as
// written (the entry line's note without the "; " that tab-delimited text
// appends, then every continuation line after an LF). A row is handed on
// once it is known to be whole: at the next entry, or at the end. The rows
// were parsed with their columns kept (EntryLineParser::BeginEntryLines).
class RowAssembler {
  public:
    using Visit = std::function<void(const formats::RowCells &)>;
    explicit RowAssembler(Visit visit) : visit_(std::move(visit)) {}
    // Takes the rows of `rows`, which follow those taken so far; the first
    // piece of a run starts with the header row, which is not handed on.
    // The row still open at its end is kept in strings of its own, so that
    // the store can be reused once this returns.
    void Add(const RowStore &rows);
    // The input ended: hands on the row still open.
    void Finish();

  private:
    void FinishRow();
    void AppendLine(std::string_view line);

    Visit visit_;
    formats::RowCells row_{};
    bool first_ = true;
    bool pending_ = false;
    bool noteGathered_ = false; // row_[4] is note_
    std::string note_;
    std::array<std::string, formats::kColumns> held_; // the open row, between pieces
};

// Parses the lines after a run's first entry in pieces, on several
// threads, and hands each piece's row store to `take` in file order, on
// whichever thread; calls of `take` follow each other, never overlap, and
// the store is reused once `take` returns.
class PieceStream {
  public:
    using Take = std::function<void(const EntryLineParser &piece)>;
    // `threads`: how many threads parse, the calling one included; 0 for
    // as many as the machine has cores to spare.
    explicit PieceStream(unsigned threads = 0) : threads_(threads) {}

    // Parses every chunk that `chunks` gives with parsers that continue
    // from `first`, each chunk into a store of its own, and hands the
    // stores to `take` in file order. Returns once every thread has ended.
    // The input ends at a Ctrl-Z at a line start, and a failure (of
    // reading, parsing or `take`) throws once every thread has ended, the
    // first in file order, as reading line by line would meet it.
    void Run(ChunkReader &chunks, const EntryLineParser &first, const Take &take);

    // How many threads parse when none is asked for.
    static unsigned MachineThreads();

  private:
    unsigned threads_;
};

} // namespace quentra
