// Reads a notes file line by line through one reused buffer.
//
// A line ends at LF; a CR right before that LF belongs to the line end, and
// any other CR is dropped from the line. Lines have no length limit, and a
// last line without a line end is a line like any other. The end of the
// input is the end of the file or a Ctrl-Z at the start of a line.
#pragma once

#include "conversion/byte_store.h"

#include <cstddef>
#include <string_view>

namespace quentra {

// Where the bytes come from: a file in a run, memory in tests and fuzzing.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes; 0 only at the end. Failures throw.
    virtual std::size_t Read(char *buffer, std::size_t size) = 0;
};

// The first LF or CR in [from, to), or `to`. Exposed for its tests.
const char *FindLineEnd(const char *from, const char *to);

class LineReader {
  public:
    // The buffer holds `bufferSize` bytes and grows only for a line longer
    // than it.
    LineReader(ByteSource &source, std::size_t bufferSize);

    // The end-of-input test: true at the end of the file, and when the next
    // byte is a Ctrl-Z, from which on nothing is read.
    bool AtEnd();

    // Reads one line without its line end; at the end of the input it
    // yields an empty line. The line lies in the reader's buffer and lasts
    // until the next read. A Ctrl-Z that the end test does not meet is an
    // ordinary byte.
    std::string_view ReadLine();

  private:
    // Brings more of the file into the buffer, keeping the bytes from
    // begin_ on (moved to the front, where begin_ then is); false at the end
    // of the file. `offsets` into the buffer move with the bytes.
    template <typename... Offsets> bool ReadMore(Offsets &...offsets);

    ByteSource &source_;
    ByteStore buffer_;      // the bytes read so far and not yet handed out
    std::size_t begin_ = 0; // the next line's first byte
    bool endOfFile_ = false;
};

} // namespace quentra
