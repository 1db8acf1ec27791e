#include "conversion/line_reader.h"

#include <algorithm>
#include <cstring>

namespace quentra {

namespace {
const char kCtrlZ = '\x1A';

// Drops every CR from `line` in place; returns the new length.
std::size_t DropStrayCarriageReturns(char *line, std::size_t length) {
    char *out = static_cast<char *>(std::memchr(line, '\r', length));
    if (!out)
        return length;
    const char *end = line + length;
    for (const char *in = out; in != end; ++in)
        if (*in != '\r')
            *out++ = *in;
    return static_cast<std::size_t>(out - line);
}
} // namespace

LineReader::LineReader(ByteSource &source, std::size_t bufferSize)
    : source_(source), buffer_(new char[std::max<std::size_t>(bufferSize, 1)]),
      capacity_(std::max<std::size_t>(bufferSize, 1)) {}

bool LineReader::Fill() {
    if (endOfFile_)
        return false;
    begin_ = 0;
    end_ = source_.Read(buffer_.get(), capacity_);
    endOfFile_ = end_ == 0;
    return !endOfFile_;
}

bool LineReader::AtEnd() {
    if (begin_ == end_ && !Fill())
        return true;
    if (buffer_[begin_] != kCtrlZ)
        return false;
    // The Ctrl-Z is the end of the input for good: later reads yield
    // empty lines, as at the end of the file.
    begin_ = end_;
    endOfFile_ = true;
    return true;
}

std::string_view LineReader::ReadLine(ByteStore &staging) {
    if (begin_ == end_ && !Fill())
        return {};
    char *start = buffer_.get() + begin_;
    std::size_t available = end_ - begin_;
    if (char *lf = static_cast<char *>(std::memchr(start, '\n', available))) {
        // The common case: the whole line lies in the buffer.
        std::size_t length = static_cast<std::size_t>(lf - start);
        begin_ += length + 1;
        if (length > 0 && start[length - 1] == '\r')
            --length;
        return {start, DropStrayCarriageReturns(start, length)};
    }
    // The line goes on past the buffer: gather it, raw, until its LF or the
    // end of the file, then settle its CRs.
    std::size_t length = 0;
    bool endedByLf = false;
    for (;;) {
        start = buffer_.get() + begin_;
        available = end_ - begin_;
        const char *lf = static_cast<const char *>(std::memchr(start, '\n', available));
        std::size_t count = lf ? static_cast<std::size_t>(lf - start) : available;
        if (count > 0) {
            std::memcpy(staging.Spare(length, count) + length, start, count);
            length += count;
        }
        if (lf) {
            begin_ += count + 1;
            endedByLf = true;
            break;
        }
        begin_ = end_;
        if (!Fill())
            break;
    }
    if (length == 0)
        return {};
    char *line = staging.Spare(length, 0);
    if (endedByLf && line[length - 1] == '\r')
        --length;
    return {line, DropStrayCarriageReturns(line, length)};
}

} // namespace quentra
