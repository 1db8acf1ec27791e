#include "conversion/conversion_run.h"

#include "conversion/line_reader.h"
#include "conversion/platform.h"
#include "conversion/summary.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace quentra {

const char kSpecifyNotesAndOutputMessage[] = "Specify EpiData notes file and output file!";
const char kSpecifyOutputMessage[] = "Specify output file!";

std::string NotNotesFileMessage(const std::string &notesFileName) {
    return "File \"" + notesFileName +
           "\"\ris not an original EpiData .not-file for data entry notes!\r\rConversion stopped.";
}

std::string NoEntriesMessage(const std::string &notesFileName) {
    return "There are no entries in the notes file \r" + notesFileName + "!\r\rConversion stopped.";
}

namespace {

constexpr std::string_view kNotesFileMark = "Data entry notes for ";

class FileSource : public ByteSource {
  public:
    explicit FileSource(platform::InputFile &file) : file_(file) {}
    std::size_t Read(char *buffer, std::size_t size) override { return file_.Read(buffer, size); }

  private:
    platform::InputFile &file_;
};

// Adds the record numbers of `piece` to `counts`.
void Count(const RowPiece &piece, ConversionRun::ValueCounts &counts) {
    const WordArray &numbers = piece.rows->RecordNumbers();
    for (std::size_t row = piece.rowsFrom; row < piece.rowsTo; ++row)
        ++counts[numbers[row]];
}

// The lines after the first entry, in pieces of a chunk each: the rest of
// the chunk in which the first entry was met, then the chunks after it,
// taken in turn by the threads of a run. Each thread parses into a row store
// of its own and notes which of its rows every piece it took left there.
// Reading is one thread's at a time; parsing goes on side by side.
class PieceWork {
  public:
    using ValueCounts = ConversionRun::ValueCounts;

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
            const RowStore &rows = parser.OutputRows();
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
        const RowStore &rows = parser.OutputRows();
        piece.rows = &rows;
        piece.rowsFrom = rowsFrom;
        piece.bytesFrom = bytesFrom;
        bool ctrlZ = false;
        try {
            FirstPlaces places;
            while (!lines.UsedUp() && !lines.AtCtrlZ()) {
                const std::string_view line = lines.ReadLine(EntryLineParser::kLandmarks, places);
                if (!line.empty())
                    parser.ParseNoteLine(line, places); // never false once the mode is fixed
            }
            ctrlZ = lines.AtCtrlZ();
            piece.rowsTo = rows.RowCount();
            piece.bytesTo = rows.Bytes().size();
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

struct FileOutput::File {
    explicit File(const std::string &name) : file(name) {}
    platform::OutputFile file;
};

FileOutput::FileOutput() = default;
FileOutput::~FileOutput() = default;
void FileOutput::Open(const std::string &outputFileName) { file_ = std::make_unique<File>(outputFileName); }
void FileOutput::Write(std::string_view bytes) { file_->file.Write(bytes.data(), bytes.size()); }
void FileOutput::Close() {
    file_->file.Close();
    file_.reset();
}

RunEnd ConversionRun::Run(WindowOperations &window, const std::string &notesFileName,
                          const std::string &outputFileName, const RunStreams &streams) {
    if (window.Caption(Label::Label5).empty()) {
        window.ShowMessage(kSpecifyNotesAndOutputMessage);
        window.MoveFocus(Button::Button1);
        return RunEnd::NotReady;
    }
    if (window.Caption(Label::Label6).empty()) {
        window.ShowMessage(kSpecifyOutputMessage);
        window.MoveFocus(Button::Button2);
        return RunEnd::NotReady;
    }

    RunEnd end = Convert(window, notesFileName, outputFileName, streams);
    if (end == RunEnd::Converted)
        window.MoveFocus(Button::Button4);
    return end;
}

RunEnd ConversionRun::Convert(WindowOperations &window, const std::string &notesFileName,
                              const std::string &outputFileName, const RunStreams &streams) {
    // Both files close, and the priority returns to normal, on every way
    // out below, failures included: the scopes end in reverse order.
    platform::HighPriorityScope priority;
    pieces_.clear();
    helperParsers_.clear();
    recordNumbers_.clear();
    ValueCounts counts; // of the record numbers, by value
    {
        std::optional<platform::InputFile> notes;
        std::optional<FileSource> file;
        if (!streams.input) {
            notes.emplace(notesFileName);
            file.emplace(*notes);
        }
        ChunkReader chunks(streams.input ? *streams.input : static_cast<ByteSource &>(*file), chunkSize_);
        ByteStore chunk;
        LineReader reader(chunks, chunk);

        std::string_view first = reader.AtEnd() ? std::string_view() : reader.ReadLine();
        if (first.substr(0, kNotesFileMark.size()) != kNotesFileMark) {
            window.ShowMessage(NotNotesFileMessage(notesFileName));
            return RunEnd::NotNotesFile;
        }
        parser_.BeginEntryLines(first.substr(kNotesFileMark.size()));
        reader.ReadLine(); // the second line is never looked at

        // Line by line up to the first entry, which fixes the mode; the
        // lines after it in pieces.
        while (!reader.AtEnd()) {
            std::string_view line = reader.ReadLine();
            if (!line.empty() && !parser_.ParseNoteLine(line)) {
                window.ShowMessage(NotNotesFileMessage(notesFileName));
                return RunEnd::NotNotesFile;
            }
            if (parser_.RowCount() > 0) {
                counts = ParseInPieces(chunks, chunk, reader.TakeRest());
                break;
            }
        }
        if (notes)
            notes->Close();
    }
    const std::string_view lastNoteTime = GatherPieces(counts);
    if (RowCount() == 0) {
        window.ShowMessage(NoEntriesMessage(notesFileName));
        return RunEnd::NoEntries;
    }

    window.SetSummary(BuildSummaryText(
        {parser_.RecFileName(), parser_.FirstNoteTime(), lastNoteTime, parser_.RecordLabel()},
        recordNumbers_));

    FileOutput file;
    OutputWriter &output = streams.output ? *streams.output : file;
    output.Open(outputFileName);
    for (const RowPiece &piece : pieces_)
        if (piece.bytesTo > piece.bytesFrom)
            output.Write(piece.rows->Bytes().substr(piece.bytesFrom, piece.bytesTo - piece.bytesFrom));
    output.Write("\r\n");
    output.Close();
    return RunEnd::Converted;
}

ConversionRun::ValueCounts ConversionRun::ParseInPieces(ChunkReader &chunks, ByteStore &chunk,
                                                        ChunkLines rest) {
    PieceWork work(chunks, pieces_);
    std::deque<ValueCounts> counts; // one per thread, the run's own first
    counts.emplace_back(kValues);
    std::vector<std::thread> threads;
    if (!chunks.UsedUp()) { // else the file was one chunk: no thread is started
        for (unsigned i = HelperThreads(); i > 0; --i) {
            EntryLineParser &parser = helperParsers_.emplace_back();
            parser.ContinueFrom(parser_);
            ValueCounts &own = counts.emplace_back(kValues);
            try {
                threads.emplace_back([&work, &parser, &own] {
                    ByteStore ownChunk;
                    work.Work(parser, ownChunk, own);
                });
            } catch (const std::system_error &) {
                counts.pop_back();
                break; // no more threads to be had: fewer do the work
            }
        }
    }
    work.ParseFirst(parser_, rest, counts.front());
    work.Work(parser_, chunk, counts.front());
    for (std::thread &thread : threads)
        thread.join();
    ValueCounts &total = counts.front();
    if (work.Finish()) {
        for (std::size_t i = 1; i < counts.size(); ++i)
            for (std::size_t value = 0; value < kValues; ++value)
                total[value] += counts[i][value];
    } else {
        // Pieces beyond a Ctrl-Z were counted too: the kept ones again.
        total.assign(kValues, 0);
        for (const RowPiece &piece : pieces_)
            Count(piece, total);
    }
    return std::move(total);
}

std::string_view ConversionRun::GatherPieces(const ValueCounts &counts) {
    // The summary counts and ranges the record numbers, which their order
    // does not change: they are gathered in ascending order from the
    // threads' counts of each value, so that the summary's sort finds them
    // in order. That spares copying them in row order and sorting them.
    std::size_t rows = 0;
    std::string_view lastNoteTime;
    for (const RowPiece &piece : pieces_) {
        rows += piece.rowsTo - piece.rowsFrom;
        if (piece.rowsTo > piece.rowsFrom)
            lastNoteTime = piece.lastNoteTime;
    }
    recordNumbers_.reserve(rows);
    for (std::size_t value = 0; value < counts.size(); ++value)
        recordNumbers_.insert(recordNumbers_.end(), counts[value], static_cast<std::uint16_t>(value));
    return lastNoteTime;
}

} // namespace quentra
