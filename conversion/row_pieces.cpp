// SPDX-License-Identifier: MIT
#include "conversion/row_pieces.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace quentra {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Adds the record numbers of `piece` to `counts` (those beyond a word,
// under RowStore::kWide, are read from the piece's wide numbers).
void Count(const RowPiece &piece, ValueCounts &counts) {
    const WordArray &numbers = piece.rows->RecordNumbers();
    for (std::size_t row = piece.rowsFrom; row < piece.rowsTo; ++row)
        counts.Add(numbers[row]);
}

// The lines after the first entry, in pieces of a chunk each: the rest of
// the chunk in which the first entry was met, then the chunks after it,
// taken in turn by the threads of a run. Each thread parses into a row store
// of its own and notes which of its rows every piece it took left there.
// Reading is one thread's at a time; parsing goes on side by side.
class PieceWork {
  public:
    PieceWork(ChunkReader &chunks, std::deque<RowPiece> &pieces) : chunks_(chunks), pieces_(pieces) {
        pieces_.emplace_back(); // the first piece, ahead of every chunk a thread takes
        first_ = &pieces_.front();
    }

    // Parses `lines` with `parser`, which has parsed everything before
    // them, into the first piece; its rows include the parser's earlier ones.
    void ParseFirst(EntryLineParser &parser, ChunkLines lines, ValueCounts &counts) {
        Parse(parser, lines, *first_, 0, 0, 0, counts);
    }

    // Takes chunks into `chunk` and parses them with `parser` until none
    // is left, the input ended at a Ctrl-Z, or something failed. Every
    // thread runs it, each with a parser and counts of its own; failures
    // are kept for Finish.
    void Work(EntryLineParser &parser, ByteStore &chunk, ValueCounts &counts) {
        for (;;) {
            RowPiece *piece = nullptr;
            std::size_t index = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_)
                    return;
                try {
                    if (!chunks_.Next(chunk)) {
                        stop_ = true;
                        return;
                    }
                    piece = &pieces_.emplace_back();
                } catch (...) {
                    readFailure_ = std::current_exception(); // after every piece so far
                    stop_ = true;
                    return;
                }
                index = pieces_.size() - 1;
            }
            RowStore &rows = parser.OutputRows();
            Parse(parser, ChunkLines(chunk), *piece, index, rows.RowCount(), rows.Bytes().size(), counts);
        }
    }

    // Once every thread has ended: drops what lies beyond a Ctrl-Z, and
    // rethrows the first failure in file order, as reading line by line
    // would have met it. True when every piece taken is kept.
    bool Finish() {
        const bool allKept = pieces_.size() <= endAt_;
        while (pieces_.size() > endAt_)
            pieces_.pop_back();
        for (const RowPiece &piece : pieces_)
            if (piece.failure)
                std::rethrow_exception(piece.failure);
        if (readFailure_ && endAt_ == kNoEnd)
            std::rethrow_exception(readFailure_);
        return allKept;
    }

  private:
    static constexpr std::size_t kNoEnd = static_cast<std::size_t>(-1);

    // Parses the lines of piece `index` up to a Ctrl-Z at a line start; the
    // piece begins with row `rowsFrom` and byte `bytesFrom` of the parser's
    // store. Its record numbers are counted while they are at hand.
    void Parse(EntryLineParser &parser, ChunkLines lines, RowPiece &piece, std::size_t index,
               std::size_t rowsFrom, std::size_t bytesFrom, ValueCounts &counts) {
        RowStore &rows = parser.OutputRows();
        piece.rows = &rows;
        piece.rowsFrom = rowsFrom;
        piece.bytesFrom = bytesFrom;
        // The first piece goes on from the lines before it.
        piece.wideFrom = index == 0 ? 0 : rows.WideNumbers().size();
        piece.keysFrom = index == 0 ? 0 : rows.KeyTexts().size();
        bool ctrlZ = false;
        try {
            parser.ParseLines(lines);
            ctrlZ = lines.AtCtrlZ();
            piece.rowsTo = rows.RowCount();
            piece.bytesTo = rows.Bytes().size();
            piece.wideTo = rows.WideNumbers().size();
            piece.keysTo = rows.KeyTexts().size();
            if (piece.rowsTo > piece.rowsFrom)
                piece.lastNoteTime.assign(parser.LastNoteTime());
            Count(piece, counts);
        } catch (...) {
            piece.failure = std::current_exception();
        }
        if (piece.failure || ctrlZ) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ctrlZ) {
                chunks_.Stop();
                endAt_ = std::min(endAt_, index + 1);
            }
            stop_ = true;
        }
    }

    std::mutex mutex_; // guards everything below but the pieces' contents
    ChunkReader &chunks_;
    std::deque<RowPiece> &pieces_; // in file order
    RowPiece *first_ = nullptr;
    std::exception_ptr readFailure_;
    std::size_t endAt_ = kNoEnd; // pieces from here on lie beyond a Ctrl-Z
    bool stop_ = false;
};

// How many threads besides the run's own parse pieces: one per spare core,
// at most three, since reading is one thread's at a time.
unsigned HelperThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? std::min(cores - 1, 3u) : 0;
}

} // namespace

void ValueCounts::AddAll(const ValueCounts &other) {
    for (std::size_t value = other.lowest_; value <= other.highest_; ++value)
        of_[value] += other.of_[value];
    lowest_ = std::min(lowest_, other.lowest_);
    highest_ = std::max(highest_, other.highest_);
}

void ValueCounts::AppendInOrder(WordArray &numbers) const {
    for (std::size_t value = lowest_; value <= highest_; ++value)
        numbers.insert(numbers.end(), of_[value], static_cast<std::uint16_t>(value));
}

void ValueCounts::Clear() {
    for (std::size_t value = lowest_; value <= highest_; ++value)
        of_[value] = 0;
    lowest_ = kValues;
    highest_ = 0;
}

void RowPieces::Parse(ChunkReader &chunks, ByteStore &chunk, ChunkLines rest, EntryLineParser &first) {
    PieceWork work(chunks, pieces_);
    // Everything the threads need is made before the first one starts, so
    // that nothing here fails while one runs. No thread is started for a
    // file that was one chunk.
    const unsigned helpers = chunks.UsedUp() ? 0 : HelperThreads();
    // One count table per thread, the calling thread's first, kept from run
    // to run: a run of a few lines should not pay for fresh tables.
    if (counts_.size() < 1 + helpers)
        counts_.resize(1 + helpers);
    for (ValueCounts &table : counts_)
        table.Clear();
    for (unsigned i = 0; i < helpers; ++i)
        helperParsers_.emplace_back().ContinueFrom(first);
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back([&work, &parser = helperParsers_[i], &own = counts_[i + 1]] {
                ByteStore ownChunk;
                work.Work(parser, ownChunk, own);
            });
        } catch (...) {
            break; // no more threads to be had: fewer do the work
        }
    }
    work.ParseFirst(first, rest, counts_.front());
    work.Work(first, chunk, counts_.front());
    for (std::thread &thread : threads)
        thread.join();
    ValueCounts &total = counts_.front();
    if (work.Finish()) {
        for (unsigned i = 1; i <= helpers; ++i)
            total.AddAll(counts_[i]);
    } else {
        // Pieces beyond a Ctrl-Z were counted too: the kept ones again.
        total.Clear();
        for (const RowPiece &piece : pieces_)
            Count(piece, total);
    }
}

CaseRange RowPieces::Cases(bool keyMode) const {
    if (pieces_.empty())
        return {}; // nothing parsed, nothing counted
    // Key texts first: where one of them is a text other than a number,
    // the cases are the distinct texts. Most key fields hold numbers, so
    // the texts are gathered only once one is found that is none.
    if (keyMode) {
        const auto forEachKey = [this](const auto &visit) {
            for (const RowPiece &piece : pieces_) {
                const std::string_view all = piece.rows->KeyTexts();
                for (std::size_t at = piece.keysFrom; at < piece.keysTo;) {
                    std::size_t size = 0;
                    for (unsigned shift = 0;; shift += 7) {
                        const unsigned char byte = static_cast<unsigned char>(all[at++]);
                        size |= static_cast<std::size_t>(byte & 0x7F) << shift;
                        if (byte < 0x80)
                            break;
                    }
                    const std::string_view key = all.substr(at, size);
                    at += size;
                    if (!key.empty() && !visit(key))
                        return;
                }
            }
        };
        bool text = false;
        forEachKey([&text](std::string_view key) { return !(text = !IsPlainNumberText(key)); });
        if (text) {
            std::vector<std::string_view> keys;
            forEachKey([&keys](std::string_view key) {
                keys.push_back(key);
                return true;
            });
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            return {keys.size(), std::string(keys.front()), std::string(keys.back())};
        }
    }
    // Numbers: the words from the count table, which holds the header
    // row's 0 as well; the others from the pieces' wide numbers.
    const ValueCounts &counts = counts_.front();
    std::vector<std::int64_t> wide;
    for (const RowPiece &piece : pieces_) {
        const auto &numbers = piece.rows->WideNumbers();
        for (std::size_t i = piece.wideFrom; i < piece.wideTo; ++i)
            wide.push_back(numbers[i].second);
    }
    std::sort(wide.begin(), wide.end());
    wide.erase(std::unique(wide.begin(), wide.end()), wide.end());
    CaseRange range;
    range.cases = wide.size(); // none of them is 0
    bool any = !wide.empty();
    std::int64_t lowest = any ? wide.front() : 0, highest = any ? wide.back() : 0;
    for (std::size_t value = counts.Lowest(); value <= counts.Highest(); ++value) {
        const std::size_t count = value == 0 ? (counts.Of(0) > 0 ? counts.Of(0) - 1 : 0) : counts.Of(value);
        if (value == RowStore::kWide || count == 0)
            continue;
        if (value != 0)
            ++range.cases;
        const auto number = static_cast<std::int64_t>(value);
        lowest = any ? std::min(lowest, number) : number;
        highest = any ? std::max(highest, number) : number;
        any = true;
    }
    range.lowest = std::to_string(lowest);
    range.highest = std::to_string(highest);
    return range;
}

void RowPieces::ForEachRow(const std::function<void(const formats::RowCells &)> &visit, bool release) {
    if (released_)
        throw std::logic_error("the rows were given back after their last pass");
    released_ = release;
    // A row starts after each LF of the pieces' bytes, one after another,
    // and runs to the CR before the next LF: the first piece starts with
    // the header row, and every other piece with the continuation lines of
    // the row before it, if any. The row's lengths lie in the store its
    // piece was parsed into, in row order.
    formats::RowCells row{};
    bool pending = false;
    std::string note;                                // the pending row's note, once it spans pieces
    std::array<std::string, formats::kColumns> held; // the pending row, when its piece goes back
    bool noteGathered = false;
    const auto finishRow = [&] {
        if (!pending)
            return;
        if (noteGathered)
            row[4] = note;
        visit(row);
        pending = false;
        noteGathered = false;
    };
    bool first = true;
    // Where each store's bytes still to be given back begin: a store's
    // pieces lie in it in file order.
    std::vector<std::pair<RowStore *, std::size_t>> keptFrom;
    const auto giveBack = [&keptFrom](const RowPiece &piece) {
        auto store = std::find_if(keptFrom.begin(), keptFrom.end(),
                                  [&piece](const auto &entry) { return entry.first == piece.rows; });
        if (store == keptFrom.end())
            store = keptFrom.insert(keptFrom.end(), {piece.rows, 0});
        piece.rows->DiscardBytes(store->second, piece.bytesTo);
        store->second = piece.bytesTo;
    };
    // A table's note cell is the note as written: the entry line's note
    // without the "; " that tab-delimited text appends, then every
    // continuation line after an LF; a note without text of its own begins
    // with its first continuation line.
    const auto appendLine = [&note](std::string_view line) {
        if (!note.empty())
            note += '\n';
        note.append(line);
    };
    for (const RowPiece &piece : pieces_) {
        const std::string_view bytes = piece.Bytes();
        std::size_t rowIndex = piece.rowsFrom;
        // Where the piece's continuation lines begin, in its store.
        const std::vector<std::size_t> &starts = piece.rows->Continuations();
        auto nextStart = std::lower_bound(starts.begin(), starts.end(), piece.bytesFrom);
        // Appends the continuation lines that make up bytes [from, to) of
        // the piece to `note`.
        const auto appendLines = [&](std::size_t from, std::size_t to) {
            while (from < to) {
                while (nextStart != starts.end() && *nextStart - piece.bytesFrom <= from)
                    ++nextStart;
                const std::size_t end = nextStart != starts.end() && *nextStart - piece.bytesFrom < to
                                            ? *nextStart - piece.bytesFrom
                                            : to;
                appendLine(bytes.substr(from, end - from));
                from = end;
            }
        };
        std::size_t lineFeed = bytes.find('\n');
        const std::size_t headEnd = lineFeed == npos ? bytes.size() : lineFeed - 1;
        if (first) {
            ++rowIndex; // the header row
            first = false;
        } else if (headEnd > 0 && pending) {
            if (!noteGathered)
                note.assign(row[4]);
            noteGathered = true;
            appendLines(0, headEnd);
        }
        while (lineFeed != npos) {
            finishRow();
            const std::size_t start = lineFeed + 1;
            lineFeed = bytes.find('\n', start);
            const std::size_t end = lineFeed == npos ? bytes.size() : lineFeed - 1;
            const std::string_view text = bytes.substr(start, end - start);
            const std::size_t thisRow = rowIndex++;
            const std::array<std::size_t, 3> lengths = piece.rows->ColumnLengths(thisRow);
            // The data file's name, then time, record and field, each
            // followed by a TAB; the note is the rest.
            std::size_t at = piece.rows->RecFileNameSize();
            row[0] = text.substr(0, at);
            for (std::size_t column = 1; column < formats::kColumns - 1; ++column) {
                row[column] = text.substr(at + 1, lengths[column - 1]);
                at += 1 + lengths[column - 1];
            }
            const std::size_t noteFrom = std::min(start + at + 1, end);
            while (nextStart != starts.end() && *nextStart - piece.bytesFrom < noteFrom)
                ++nextStart;
            const bool lines = nextStart != starts.end() && *nextStart - piece.bytesFrom < end;
            const bool noteEnd = piece.rows->NoteEnd(thisRow);
            if (!lines && !noteEnd) {
                row[4] = bytes.substr(noteFrom, end - noteFrom);
            } else {
                const std::size_t entryEnd = lines ? *nextStart - piece.bytesFrom : end;
                std::string_view entry = bytes.substr(noteFrom, entryEnd - noteFrom);
                if (noteEnd)
                    entry.remove_suffix(std::min<std::size_t>(2, entry.size()));
                note.assign(entry);
                noteGathered = true;
                appendLines(entryEnd, end);
            }
            pending = true;
        }
        if (release) {
            // The row still open may go on in the next piece: it is kept
            // in strings of its own, and the piece's bytes go back.
            if (pending) {
                for (std::size_t column = 0; column < formats::kColumns; ++column) {
                    held[column].assign(column == 4 && noteGathered ? std::string_view(note) : row[column]);
                    row[column] = held[column];
                }
                note = held[4];
                noteGathered = true;
            }
            giveBack(piece);
        }
    }
    finishRow();
}

std::size_t RowPieces::EntryRowCount() const {
    std::size_t rows = 0;
    for (const RowPiece &piece : pieces_)
        rows += piece.rowsTo - piece.rowsFrom;
    return rows > 0 ? rows - 1 : 0;
}

std::string_view RowPieces::LastNoteTime() const {
    for (auto piece = pieces_.rbegin(); piece != pieces_.rend(); ++piece)
        if (piece->rowsTo > piece->rowsFrom)
            return piece->lastNoteTime;
    return {};
}

void RowPieces::Clear() {
    pieces_.clear();
    released_ = false;
    helperParsers_.clear();
}

} // namespace quentra
