// Reads a notes file line by line through one reused buffer.
//
// A line ends at LF; a CR right before that LF belongs to the line end, and
// any other CR is dropped from the line. Lines have no length limit, and a
// last line without a line end is a line like any other. The end of the
// input is the end of the file or a Ctrl-Z at the start of a line.
#pragma once

#include "conversion/byte_store.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace quentra {

// Where the bytes come from: a file in a run, memory in tests and fuzzing.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes; 0 only at the end. Failures throw.
    virtual std::size_t Read(char *buffer, std::size_t size) = 0;
};

class LineReader {
  public:
    explicit LineReader(ByteSource &source, std::size_t bufferSize = std::size_t{1} << 18);

    // The end-of-input test: true at the end of the file, and when the next
    // byte is a Ctrl-Z, from which on nothing is read.
    bool AtEnd();

    // Reads one line without its line end; at the end of the input it
    // yields an empty line. A line that lies whole in the read buffer is
    // handed out there; a longer one is gathered in the spare room of
    // `staging`, uncommitted. The view lasts until the next read or until
    // `staging` grows. A Ctrl-Z that the end test does not meet is an
    // ordinary byte.
    std::string_view ReadLine(ByteStore &staging);

  private:
    bool Fill(); // refills an exhausted buffer; false at the end of the file

    ByteSource &source_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t begin_ = 0; // next unread byte
    std::size_t end_ = 0;   // end of the bytes in the buffer
    bool endOfFile_ = false;
};

} // namespace quentra
