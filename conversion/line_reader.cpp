#include "conversion/line_reader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

namespace quentra {

namespace {
const char kCtrlZ = '\x1A';
} // namespace

const char *FindLineEnd(const char *from, const char *to) {
#if defined(__SSE2__) && defined(__GNUC__)
    // Sixteen bytes at a time: one compare for LF, one for CR.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; to - from >= 16; from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
        if (hits != 0)
            return from + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    for (; from != to; ++from)
        if (*from == '\n' || *from == '\r')
            return from;
    return to;
}

LineReader::LineReader(ByteSource &source, std::size_t bufferSize) : source_(source) {
    buffer_.Reserve(std::max<std::size_t>(bufferSize, 1));
}

template <typename... Offsets> bool LineReader::ReadMore(Offsets &...offsets) {
    if (endOfFile_)
        return false;
    if (begin_ > 0) {
        // What is left of the buffer moves to the front, making room.
        std::size_t left = buffer_.Size() - begin_;
        std::memmove(buffer_.Data(), buffer_.Data() + begin_, left);
        buffer_.SetSize(left);
        ((offsets -= begin_), ...);
        begin_ = 0;
    } else if (buffer_.Size() == buffer_.Capacity()) {
        // A line longer than the buffer: the buffer grows.
        buffer_.Reserve(buffer_.Capacity() + 1);
    }
    std::size_t got = source_.Read(buffer_.Data() + buffer_.Size(), buffer_.Capacity() - buffer_.Size());
    buffer_.SetSize(buffer_.Size() + got);
    endOfFile_ = got == 0;
    return !endOfFile_;
}

bool LineReader::AtEnd() {
    if (begin_ == buffer_.Size() && !ReadMore())
        return true;
    if (buffer_.Data()[begin_] != kCtrlZ)
        return false;
    // The Ctrl-Z is the end of the input for good: later reads yield
    // empty lines, as at the end of the file.
    begin_ = buffer_.Size();
    endOfFile_ = true;
    return true;
}

std::string_view LineReader::ReadLine() {
    // The line is settled in place from begin_ on: `length` bytes without
    // stray CRs so far; the bytes from `next` on are not looked at yet.
    // Until a stray CR turns up, next is begin_ + length and nothing moves.
    std::size_t length = 0;
    std::size_t next = begin_;
    for (;;) {
        char *data = buffer_.Data();
        const std::size_t end = buffer_.Size();
        const std::size_t stop = static_cast<std::size_t>(FindLineEnd(data + next, data + end) - data);
        if (begin_ + length != next)
            std::memmove(data + begin_ + length, data + next, stop - next);
        length += stop - next;
        next = stop;
        if (next == end) { // no line end in the buffer: read on, or end the last line
            if (ReadMore(next))
                continue;
            break;
        }
        if (data[next] == '\n') {
            ++next;
            break;
        }
        // A CR belongs to the line end when an LF follows it, and is
        // dropped otherwise; one that ends the buffer waits for the next byte.
        if (next + 1 == end) {
            if (ReadMore(next))
                continue;
            ++next; // the file's last byte
            break;
        }
        if (data[next + 1] == '\n') {
            next += 2;
            break;
        }
        ++next;
    }
    const std::size_t first = begin_;
    begin_ = next;
    return {buffer_.Data() + first, length};
}

} // namespace quentra
