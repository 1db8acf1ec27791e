// SPDX-License-Identifier: MIT
#include "conversion/reading/row_pieces.h"

#include "conversion/formats/byte_lengths.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace quentra {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// How many threads besides the run's own parse pieces: one per spare core,
// at most three, since reading and writing are one thread's at a time.
unsigned HelperThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? std::min(cores - 1, 3u) : 0;
}

// The chunks after the first piece, taken in turn by the threads of a run:
// reading is one thread's at a time, parsing goes on side by side, and
// each parsed piece waits for its turn, so that pieces are handed on in
// file order. A thread holds one piece at a time, which bounds the memory.
class PieceWork {
  public:
    PieceWork(ChunkReader &chunks, const PieceStream::Take &take) : chunks_(chunks), take_(take) {}

    void Work(ByteStore &chunk, EntryLineParser &parser) {
        for (;;) {
            std::size_t index = 0;
            bool got = false;
            std::exception_ptr failure;
            {
                std::lock_guard<std::mutex> lock(readMutex_);
                if (readEnded_)
                    return;
                try {
                    got = chunks_.Next(chunk);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!got)
                    readEnded_ = true;
                index = nextIndex_++;
            }
            bool ctrlZ = false;
            if (got) {
                try {
                    parser.OutputRows().Clear(parser.RecFileName());
                    ChunkLines lines(chunk);
                    parser.ParseLines(lines);
                    ctrlZ = lines.AtCtrlZ();
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            {
                std::unique_lock<std::mutex> lock(turnMutex_);
                turnChanged_.wait(lock, [&] { return turn_ == index || ended_; });
                if (ended_)
                    return; // a piece before this one ended the input
            }
            // Every piece before this one is handed on, none after it.
            bool end = !got || failure || ctrlZ;
            if (got && !failure) {
                try {
                    take_(parser);
                } catch (...) {
                    failure = std::current_exception();
                    end = true;
                }
            }
            if (end) {
                {
                    std::lock_guard<std::mutex> lock(readMutex_);
                    readEnded_ = true;
                    chunks_.Stop();
                }
                {
                    std::lock_guard<std::mutex> lock(turnMutex_);
                    ended_ = true;
                    failure_ = failure;
                }
                turnChanged_.notify_all();
                return;
            }
            {
                std::lock_guard<std::mutex> lock(turnMutex_);
                ++turn_;
            }
            turnChanged_.notify_all();
        }
    }

    // Once every thread has ended: the failure that ended the input, if any.
    std::exception_ptr Failure() const { return failure_; }

  private:
    ChunkReader &chunks_;
    const PieceStream::Take &take_;

    std::mutex readMutex_; // guards the reader and the two below
    bool readEnded_ = false;
    std::size_t nextIndex_ = 0;

    std::mutex turnMutex_; // guards the three below
    std::condition_variable turnChanged_;
    std::size_t turn_ = 0; // the piece to hand on next
    bool ended_ = false;
    std::exception_ptr failure_;
};

// A key text that is a number written the one plain way (decimal digits,
// no leading zero but for 0 itself, at most 18 digits): its value; else -1.
std::int64_t PlainNumber(std::string_view key) {
    if (key.empty() || key.size() > 18 || (key[0] == '0' && key.size() > 1))
        return -1;
    std::int64_t number = 0;
    for (const char c : key) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

} // namespace

void ValueCounts::Clear() {
    for (std::size_t value = lowest_; value <= highest_; ++value)
        of_[value] = 0;
    lowest_ = kValues;
    highest_ = 0;
}

void CaseCounts::Begin(bool keyMode) {
    keyMode_ = keyMode;
    rowCount_ = 0;
    words_.Clear();
    wide_.clear();
    plainBits_.assign(std::size_t{1} << 10, 0);
    plainCount_ = 0;
    plainWide_.clear();
    keys_.clear();
    lowestKey_.clear();
    highestKey_.clear();
    textKey_ = false;
}

void CaseCounts::Add(const RowStore &rows, bool skipHeader) {
    const WordArray &numbers = rows.RecordNumbers();
    const std::size_t first = skipHeader && !numbers.empty() ? 1 : 0;
    rowCount_ += numbers.size() - first;
    for (std::size_t row = first; row < numbers.size(); ++row)
        words_.Add(numbers[row]);
    for (const auto &number : rows.WideNumbers())
        wide_.insert(number.second); // never the header row's
    if (!keyMode_)
        return;
    // Every distinct non-empty key text is kept, numbers too: should a
    // text that is none come later, the cases are the distinct texts.
    const std::string &all = rows.KeyTexts();
    const char *const end = all.data() + all.size();
    for (const char *at = all.data(); at < end;) {
        std::uint64_t size = 0;
        ReadLength(at, end, size); // the store wrote every length whole
        const std::string_view key(at, static_cast<std::size_t>(size));
        at += size;
        if (key.empty())
            continue;
        if (const std::int64_t number = PlainNumber(key); number >= 0) {
            if (number < 65536) {
                std::uint64_t &word = plainBits_[static_cast<std::size_t>(number) >> 6];
                const std::uint64_t bit = std::uint64_t{1} << (number & 63);
                if (!(word & bit)) {
                    word |= bit;
                    ++plainCount_;
                }
            } else {
                plainWide_.insert(number);
            }
            continue;
        }
        std::string text(key);
        if (!keys_.insert(std::move(text)).second)
            continue;
        if (!textKey_ && !IsPlainNumberText(key))
            textKey_ = true;
        if (keys_.size() == 1 || key < lowestKey_)
            lowestKey_.assign(key);
        if (keys_.size() == 1 || key > highestKey_)
            highestKey_.assign(key);
    }
}

CaseRange CaseCounts::Cases() const {
    if (rowCount_ == 0)
        return {}; // nothing counted
    if (keyMode_ && textKey_) {
        // The texts kept as numbers join the others, as written; keys_
        // holds at least the text that is no number.
        std::string lowest = lowestKey_, highest = highestKey_;
        const auto join = [&lowest, &highest](std::int64_t number) {
            const std::string text = std::to_string(number);
            lowest = std::min(lowest, text);
            highest = std::max(highest, text);
        };
        for (std::size_t word = 0; word < plainBits_.size(); ++word)
            for (std::uint64_t bits = plainBits_[word]; bits != 0; bits &= bits - 1) {
                unsigned bit = 0;
                while (!((bits >> bit) & 1))
                    ++bit;
                join(static_cast<std::int64_t>(word * 64 + bit));
            }
        for (const std::int64_t number : plainWide_)
            join(number);
        return {keys_.size() + plainCount_ + plainWide_.size(), lowest, highest};
    }
    // Numbers: the words from the count table, which holds the header
    // row's 0 as well; the others from the set of wide numbers.
    CaseRange range;
    range.cases = wide_.size(); // none of them is 0
    bool any = !wide_.empty();
    std::int64_t lowest = any ? *wide_.begin() : 0, highest = any ? *wide_.rbegin() : 0;
    for (std::size_t value = words_.Lowest(); value <= words_.Highest(); ++value) {
        const std::size_t count = value == 0 ? (words_.Of(0) > 0 ? words_.Of(0) - 1 : 0) : words_.Of(value);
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

void RowAssembler::FinishRow() {
    if (!pending_)
        return;
    if (noteGathered_)
        row_[4] = note_;
    visit_(row_);
    pending_ = false;
    noteGathered_ = false;
}

void RowAssembler::AppendLine(std::string_view line) {
    if (!note_.empty())
        note_ += '\n';
    note_.append(line);
}

void RowAssembler::Finish() { FinishRow(); }

void RowAssembler::Add(const RowStore &rows) {
    // A row starts after each LF of the pieces' bytes, one after another,
    // and runs to the CR before the next LF: the first piece starts with
    // the header row, and every other piece with the continuation lines of
    // the row before it, if any.
    const std::string_view bytes = rows.Bytes();
    std::size_t rowIndex = 0;
    // Where the piece's continuation lines begin.
    const std::vector<std::size_t> &starts = rows.Continuations();
    auto nextStart = starts.begin();
    // Appends the continuation lines that make up bytes [from, to) to the
    // note.
    const auto appendLines = [&](std::size_t from, std::size_t to) {
        while (from < to) {
            while (nextStart != starts.end() && *nextStart <= from)
                ++nextStart;
            const std::size_t end = nextStart != starts.end() && *nextStart < to ? *nextStart : to;
            AppendLine(bytes.substr(from, end - from));
            from = end;
        }
    };
    std::size_t lineFeed = bytes.find('\n');
    const std::size_t headEnd = lineFeed == npos ? bytes.size() : lineFeed - 1;
    if (first_) {
        ++rowIndex; // the header row
        first_ = false;
    } else if (headEnd > 0 && pending_) {
        if (!noteGathered_)
            note_.assign(row_[4]);
        noteGathered_ = true;
        appendLines(0, headEnd);
    }
    while (lineFeed != npos) {
        FinishRow();
        const std::size_t start = lineFeed + 1;
        lineFeed = bytes.find('\n', start);
        const std::size_t end = lineFeed == npos ? bytes.size() : lineFeed - 1;
        const std::string_view text = bytes.substr(start, end - start);
        const std::size_t thisRow = rowIndex++;
        const std::array<std::size_t, 3> lengths = rows.ColumnLengths(thisRow);
        // The data file's name, then time, record and field, each followed
        // by a TAB; the note is the rest.
        std::size_t at = rows.RecFileNameSize();
        row_[0] = text.substr(0, at);
        for (std::size_t column = 1; column < formats::kColumns - 1; ++column) {
            row_[column] = text.substr(at + 1, lengths[column - 1]);
            at += 1 + lengths[column - 1];
        }
        const std::size_t noteFrom = std::min(start + at + 1, end);
        while (nextStart != starts.end() && *nextStart < noteFrom)
            ++nextStart;
        const bool lines = nextStart != starts.end() && *nextStart < end;
        const bool noteEnd = rows.NoteEnd(thisRow);
        if (!lines && !noteEnd) {
            row_[4] = bytes.substr(noteFrom, end - noteFrom);
        } else {
            // A note without text of its own begins with its first
            // continuation line.
            const std::size_t entryEnd = lines ? *nextStart : end;
            std::string_view entry = bytes.substr(noteFrom, entryEnd - noteFrom);
            if (noteEnd)
                entry.remove_suffix(std::min<std::size_t>(2, entry.size()));
            note_.assign(entry);
            noteGathered_ = true;
            appendLines(entryEnd, end);
        }
        pending_ = true;
    }
    // The row still open may go on in the next piece: it is kept in
    // strings of its own, as the store is reused.
    if (pending_) {
        for (std::size_t column = 0; column < formats::kColumns; ++column) {
            const std::string_view cell =
                column == 4 && noteGathered_ ? std::string_view(note_) : row_[column];
            if (cell.data() != held_[column].data())
                held_[column].assign(cell);
            row_[column] = held_[column];
        }
        note_ = held_[4];
        noteGathered_ = true;
    }
}

unsigned PieceStream::MachineThreads() { return 1 + HelperThreads(); }

void PieceStream::Run(ChunkReader &chunks, const EntryLineParser &first, const Take &take) {
    if (chunks.UsedUp())
        return; // a file of one chunk: nothing left, no thread started
    const unsigned threads = threads_ > 0 ? threads_ : MachineThreads();
    // Everything the threads need is made before the first one starts, so
    // that nothing here fails while one runs.
    struct Worker {
        ByteStore chunk;
        EntryLineParser parser;
    };
    std::deque<Worker> workers(threads);
    for (Worker &worker : workers)
        worker.parser.ContinueFrom(first);
    PieceWork work(chunks, take);
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back([&work, &worker = workers[i]] { work.Work(worker.chunk, worker.parser); });
        } catch (...) {
            break; // no more threads to be had: fewer do the work
        }
    }
    work.Work(workers.front().chunk, workers.front().parser);
    for (std::thread &thread : helpers)
        thread.join();
    if (std::exception_ptr failure = work.Failure())
        std::rethrow_exception(failure);
}

} // namespace quentra
