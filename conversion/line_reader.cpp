#include "line_reader.h"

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

std::string_view LineReader::ReadLine() {
    if (begin_ == end_ && !Fill())
        return {};
    char *start = buffer_.get() + begin_;
    std::size_t available = end_ - begin_;
    if (char *lf = static_cast<char *>(std::memchr(start, '\n', available))) {
        // The common case: the whole line lies in the buffer and is handed
        // out where it lies.
        std::size_t length = static_cast<std::size_t>(lf - start);
        begin_ += length + 1;
        if (length > 0 && start[length - 1] == '\r')
            --length;
        return {start, DropStrayCarriageReturns(start, length)};
    }
    // The line goes on past the buffer: gather it, raw, until its LF or the
    // end of the file, then settle its CRs.
    long_.assign(start, available);
    begin_ = end_;
    bool endedByLf = false;
    while (Fill()) {
        start = buffer_.get();
        char *lf = static_cast<char *>(std::memchr(start, '\n', end_));
        std::size_t length = lf ? static_cast<std::size_t>(lf - start) : end_;
        long_.append(start, length);
        if (lf) {
            begin_ = length + 1;
            endedByLf = true;
            break;
        }
        begin_ = end_;
    }
    if (endedByLf && !long_.empty() && long_.back() == '\r')
        long_.pop_back();
    long_.resize(DropStrayCarriageReturns(&long_[0], long_.size()));
    return long_;
}

} // namespace quentra
