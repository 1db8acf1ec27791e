// SPDX-License-Identifier: MIT
// Reads a notes file in chunks of whole lines, and the lines of a chunk.
//
// A line ends at LF; a CR right before that LF belongs to the line end, and
// any other CR is dropped from the line. Lines have no length limit, and a
// last line without a line end is a line like any other. The end of the
// input is the end of the file or a Ctrl-Z at the start of a line.
//
// Since a chunk holds whole lines, the lines of different chunks can be
// taken apart by different threads; the run does so for all lines after
// the first entry.
#pragma once

#include "conversion/reading/byte_store.h"
#include "conversion/reading/line_scan.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace quentra {

// Where the bytes come from: a file in a run, memory in tests and fuzzing.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes; 0 only at the end. Failures throw.
    virtual std::size_t Read(char *buffer, std::size_t size) = 0;
};

// Cuts the input into chunks of about `chunkSize` bytes that end right
// after an LF, or at the end of the file. Not thread-safe: callers on
// several threads take turns.
class ChunkReader {
  public:
    ChunkReader(ByteSource &source, std::size_t chunkSize);

    // Fills `chunk` with the next chunk: at least one line, as many as fit
    // in the chunk size, and more than that size only for a line longer
    // than it. False, with `chunk` empty, at the end of the input.
    bool Next(ByteStore &chunk);
    // The same, but a line longer than the chunk size is not held whole:
    // `cut` is then set, and the chunk holds that line's first bytes alone
    // (about the chunk size, never ending in a CR, which waits for the byte
    // after it); the next chunk goes on inside the line.
    bool NextPiece(ByteStore &chunk, bool &cut);
    // Gives bytes back at the front: the next chunk begins with them.
    void PutBack(std::string_view bytes) { carry_.insert(0, bytes.data(), bytes.size()); }
    // True when Next has nothing more to give, as far as is known without
    // reading: a small file is known to be used up after its first chunk.
    bool UsedUp() const { return stopped_ || (endOfFile_ && carry_.empty()); }
    // Ends the input here: after a Ctrl-Z at a line start nothing is read.
    void Stop() { stopped_ = true; }

  private:
    bool Fill(ByteStore &chunk, std::size_t bound, bool &cut);

    ByteSource &source_;
    std::size_t chunkSize_;
    std::string carry_; // the start of a line that the last chunk could not end
    bool endOfFile_ = false;
    bool stopped_ = false;
};

// The lines of one chunk, handed out in place: a line lies in the chunk
// and lasts as long as it. Stray CRs are taken out by moving the rest of
// the line over them.
class ChunkLines {
  public:
    ChunkLines() = default;
    explicit ChunkLines(ByteStore &chunk) : data_(chunk.Data()), end_(chunk.Size()) {}

    // No line left in the chunk.
    bool UsedUp() const { return begin_ == end_; }
    // The next line begins with a Ctrl-Z: the end of the input.
    bool AtCtrlZ() const { return begin_ != end_ && data_[begin_] == '\x1A'; }
    // The next line without its line end; empty when none is left.
    std::string_view ReadLine();
    // The same, with the line's end found by `findEnd(from, to)`, which
    // gives the first LF or CR in [from, to), or `to`, and may note what it
    // passes on the way: a line that loses a stray CR is handed to it again
    // once whole, so that its notes are of the line handed out. Inline: it
    // runs once per line.
    template <typename FindEnd> std::string_view ReadLine(FindEnd &&findEnd) {
        const char *const first = data_ + begin_;
        const char *const stop = findEnd(first, static_cast<const char *>(data_ + end_));
        std::size_t next = static_cast<std::size_t>(stop - data_);
        if (next != end_) {
            if (*stop == '\n') {
                ++next;
            } else if (next + 1 < end_ && stop[1] == '\n') {
                next += 2;
            } else {
                const std::string_view line = ReadLine();
                findEnd(line.data(), line.data() + line.size());
                return line;
            }
        }
        begin_ = next;
        return {first, static_cast<std::size_t>(stop - first)};
    }

  private:
    char *data_ = nullptr;
    std::size_t begin_ = 0; // the next line's first byte
    std::size_t end_ = 0;
};

// The lines of the whole input one after another, across chunks: how the
// start of a file is read, up to the first entry. A line is held whole only
// when it is read whole (ReadLine); the lines that are checked or skipped
// take no more memory than a chunk, however long they are.
class LineReader {
  public:
    // `chunk` is the memory that the chunks are read into.
    LineReader(ChunkReader &chunks, ByteStore &chunk) : chunks_(chunks), chunk_(chunk) {}

    // The end-of-input test: true at the end of the file, and when the next
    // byte is a Ctrl-Z, from which on nothing is read.
    bool AtEnd();
    // Reads one line without its line end; at the end of the input it
    // yields an empty line. The line lasts until the next read. A Ctrl-Z
    // that the end test does not meet is an ordinary byte.
    std::string_view ReadLine();
    // Reads the next line whole if its first characters (stray CRs taken
    // out, as ReadLine does) are `mark`, and sets `matches`; otherwise
    // reads no further than needed to tell (a line shorter than `mark`, or
    // its first mark.size() characters), and yields an empty line. The line
    // is not to be read again either way.
    std::string_view ReadLineStartingWith(std::string_view mark, bool &matches);
    // Reads past the next line without holding it.
    void SkipLine();
    // Hands over the lines left in the current chunk; the lines after them
    // are read from the ChunkReader directly.
    ChunkLines TakeRest() { return std::exchange(lines_, ChunkLines()); }

  private:
    // Reads the next chunk once this one is used up; false at the end.
    bool Refill();
    // Makes the start of a long line that the chunk holds (cut_) a chunk
    // that holds the line whole.
    void Whole();

    ChunkReader &chunks_;
    ByteStore &chunk_;
    ChunkLines lines_;
    bool cut_ = false; // the chunk is the start of one line longer than a chunk
};

} // namespace quentra
