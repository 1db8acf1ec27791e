// SPDX-License-Identifier: MIT
#include "conversion/reading/line_reader.h"

#include <algorithm>
#include <cstring>

namespace quentra {

ChunkReader::ChunkReader(ByteSource &source, std::size_t chunkSize)
    : source_(source), chunkSize_(std::max<std::size_t>(chunkSize, 1)) {}

bool ChunkReader::Next(ByteStore &chunk) {
    bool cut = false;
    return Fill(chunk, static_cast<std::size_t>(-1), cut);
}

bool ChunkReader::NextPiece(ByteStore &chunk, bool &cut) {
    // At least two bytes, so that a piece keeps a byte when its last one,
    // a CR, waits for the next piece.
    return Fill(chunk, std::max<std::size_t>(chunkSize_, 2), cut);
}

bool ChunkReader::Fill(ByteStore &chunk, std::size_t bound, bool &cut) {
    cut = false;
    chunk.Clear();
    if (stopped_)
        return false;
    std::size_t wanted = std::max(chunkSize_, carry_.size() + 1);
    chunk.Reserve(wanted);
    chunk.Append(carry_);
    carry_.clear();
    std::size_t searched = 0; // bytes known to hold no LF
    for (;;) {
        while (!endOfFile_ && chunk.Size() < wanted) {
            const std::size_t got = source_.Read(chunk.Data() + chunk.Size(), wanted - chunk.Size());
            chunk.SetSize(chunk.Size() + got);
            endOfFile_ = got == 0;
        }
        // The chunk ends after its last LF; the line after it starts the
        // next chunk. A forward search over the bytes not searched yet
        // tells whether there is one; the search back from the end then
        // meets it within a line.
        const std::string_view bytes = chunk.View();
        if (bytes.find('\n', searched) != std::string_view::npos) {
            const std::size_t lastLineFeed = bytes.rfind('\n');
            carry_.assign(bytes.substr(lastLineFeed + 1));
            chunk.SetSize(lastLineFeed + 1);
            return true;
        }
        if (endOfFile_)
            return chunk.Size() > 0; // the file's last line, without a line end
        if (chunk.Size() >= bound) {
            // A piece of the line: whether a CR at its end ends the line
            // shows only with the byte after it, so it goes with the next.
            std::size_t piece = chunk.Size();
            if (bytes[piece - 1] == '\r')
                --piece;
            carry_.assign(bytes.substr(piece));
            chunk.SetSize(piece);
            cut = true;
            return true;
        }
        // One line longer than the chunk: the chunk grows until it holds
        // the line whole.
        searched = chunk.Size();
        wanted = 2 * wanted;
        chunk.Reserve(wanted);
    }
}

std::string_view ChunkLines::ReadLine() {
    if (begin_ == end_)
        return {};
    // The line is settled in place from begin_ on: `length` bytes without
    // stray CRs so far; the bytes from `next` on are not looked at yet.
    // Until a stray CR turns up, next is begin_ + length and nothing moves.
    std::size_t length = 0;
    std::size_t next = begin_;
    for (;;) {
        const std::size_t stop = static_cast<std::size_t>(FindLineEnd(data_ + next, data_ + end_) - data_);
        if (begin_ + length != next)
            std::memmove(data_ + begin_ + length, data_ + next, stop - next);
        length += stop - next;
        next = stop;
        if (next == end_) // the file's last line, without a line end
            break;
        if (data_[next] == '\n') {
            ++next;
            break;
        }
        // A CR belongs to the line end when an LF follows it, and is
        // dropped otherwise. A chunk ends after an LF or at the end of the
        // file, so a CR that ends the chunk is the file's last byte.
        if (next + 1 < end_ && data_[next + 1] == '\n') {
            next += 2;
            break;
        }
        ++next;
    }
    const std::size_t first = begin_;
    begin_ = next;
    return {data_ + first, length};
}

bool LineReader::Refill() {
    if (!chunks_.NextPiece(chunk_, cut_)) {
        lines_ = ChunkLines();
        return false;
    }
    lines_ = ChunkLines(chunk_);
    return true;
}

void LineReader::Whole() {
    chunks_.PutBack(chunk_.View());
    chunks_.Next(chunk_);
    lines_ = ChunkLines(chunk_);
    cut_ = false;
}

bool LineReader::AtEnd() {
    if (lines_.UsedUp() && !Refill())
        return true;
    if (!lines_.AtCtrlZ())
        return false;
    // The Ctrl-Z is the end of the input for good: later reads yield
    // empty lines, as at the end of the file.
    chunks_.Stop();
    lines_ = ChunkLines();
    return true;
}

std::string_view LineReader::ReadLine() {
    if (lines_.UsedUp() && !Refill())
        return {};
    if (cut_)
        Whole();
    return lines_.ReadLine();
}

std::string_view LineReader::ReadLineStartingWith(std::string_view mark, bool &matches) {
    matches = false;
    if (lines_.UsedUp() && !Refill())
        return {};
    // A piece of a long line holds only stray CRs (one at its end waits for
    // the next piece): its characters are its other bytes. Where they are
    // fewer than the mark, they go back ahead of the next piece.
    while (cut_) {
        std::string start;
        for (char c : chunk_.View()) {
            if (c != '\r')
                start += c;
            if (start.size() == mark.size())
                break;
        }
        if (start.size() < mark.size()) {
            chunks_.PutBack(start);
            if (!Refill())
                return {};
            continue;
        }
        if (start != mark) {
            lines_ = ChunkLines(); // the rest of the line is never read
            return {};
        }
        Whole();
    }
    const std::string_view line = lines_.ReadLine();
    matches = line.substr(0, mark.size()) == mark;
    return line;
}

void LineReader::SkipLine() {
    if (lines_.UsedUp() && !Refill())
        return;
    while (cut_)
        if (!Refill())
            return;
    lines_.ReadLine(); // the line's end, or all of it
}

} // namespace quentra
