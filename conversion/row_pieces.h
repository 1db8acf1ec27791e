// SPDX-License-Identifier: MIT
// The rows of the lines after a run's first entry, parsed in pieces of a
// chunk each on as many threads as the machine has cores to spare (up to
// four in all).
//
// Once the first entry has fixed the mode, every line is an entry line or
// continues the row before it, whatever the lines around it hold. So the
// chunks after it can be parsed side by side, each thread into a row store
// of its own, noting which of its rows each chunk left there; the output is
// those pieces one after another, in file order.
#pragma once

#include "conversion/byte_store.h"
#include "conversion/entry_lines.h"
#include "conversion/formats/rows.h"
#include "conversion/line_reader.h"
#include "conversion/summary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quentra {

// The rows that the lines of one chunk left in a row store.
struct RowPiece {
    RowStore *rows = nullptr;
    std::size_t bytesFrom = 0, bytesTo = 0; // in rows->Bytes()
    std::size_t rowsFrom = 0, rowsTo = 0;   // in rows->RecordNumbers()
    std::size_t wideFrom = 0, wideTo = 0;   // in rows->WideNumbers()
    std::size_t keysFrom = 0, keysTo = 0;   // in rows->KeyTexts()
    std::string lastNoteTime;               // that of the piece's last row, if it has rows
    std::exception_ptr failure;             // what stopped its parsing

    std::string_view Bytes() const { return rows->Bytes().substr(bytesFrom, bytesTo - bytesFrom); }
};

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
    void AddAll(const ValueCounts &other);
    std::size_t Of(std::size_t value) const { return of_[value]; }
    // The range of the values counted; lowest above highest when none is.
    std::size_t Lowest() const { return lowest_; }
    std::size_t Highest() const { return highest_; }
    // Appends every value counted to `numbers`, as often as counted, in
    // ascending order.
    void AppendInOrder(WordArray &numbers) const;
    void Clear();

  private:
    static constexpr std::size_t kValues = std::size_t{1} << 16;
    // 512 KiB: one large page to touch, not 128 small ones.
    std::vector<std::size_t, LargeBlockAllocator<std::size_t>> of_;
    std::size_t lowest_ = kValues; // above highest_ while nothing is counted
    std::size_t highest_ = 0;
};

class RowPieces {
  public:
    // Parses `rest`, the lines left in the chunk in which `first` met the
    // first entry, and every chunk after it. `first` goes on with them on
    // the calling thread, reading into `chunk`, the memory `rest` lies in;
    // further threads get parsers of their own. Returns once every thread
    // has ended. The input ends at a Ctrl-Z at a line start, and a failure
    // throws, as reading line by line would meet them.
    void Parse(ChunkReader &chunks, ByteStore &chunk, ChunkLines rest, EntryLineParser &first);

    // The pieces of the last Parse, in file order: their bytes one after
    // another are the output rows, the first one's from the header row on.
    const std::deque<RowPiece> &Pieces() const { return pieces_; }
    // The cases of the last Parse and their range: the distinct nonzero
    // record numbers or key values of the entry rows, or in key-field mode
    // (`keyMode`), where a key is a text other than a number, the distinct
    // non-empty key texts.
    CaseRange Cases(bool keyMode) const;
    // Calls visit(cells) for every entry row of the last Parse, in file
    // order, with its five columns where the parser found them; the parse
    // kept its columns (EntryLineParser::BeginEntryLines). A row whose
    // continuation lines run into later pieces gets its note gathered.
    // With `release`, the memory of each piece goes back once its rows are
    // visited, and the rows cannot be read again.
    void ForEachRow(const std::function<void(const formats::RowCells &)> &visit, bool release = false);
    // True once a ForEachRow with `release` has given the rows back.
    bool Released() const { return released_; }
    // The entry rows of the last Parse, the header row not counted.
    std::size_t EntryRowCount() const;
    // The time of the last entry's row; empty without pieces.
    std::string_view LastNoteTime() const;
    // Forgets the last Parse.
    void Clear();

  private:
    std::deque<EntryLineParser> helperParsers_; // one per further thread
    std::deque<RowPiece> pieces_;
    bool released_ = false; // the pieces' bytes were given back
    // How often each record number occurs in the rows each thread parsed,
    // the calling thread's first; after Parse, that one holds the counts
    // of all kept pieces.
    std::deque<ValueCounts> counts_;
};

} // namespace quentra
