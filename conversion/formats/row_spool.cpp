// SPDX-License-Identifier: MIT
#include "conversion/formats/row_spool.h"

#include "conversion/formats/byte_lengths.h"
#include "conversion/formats/text.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace quentra::formats {

namespace {

// Rows are gathered into writes of about this size, and read back in reads
// of it.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
// A cell at least this long goes to the file directly instead of through
// the buffer.
constexpr std::size_t kDirectBytes = kBufferBytes / 2;
// A row on disk: the five cells' lengths (byte_lengths.h), then their
// bytes.

} // namespace

RowSpool::RowSpool(RowCells header, bool recordMode, std::string fallbackFolder)
    : recordMode_(recordMode), fallbackFolder_(fallbackFolder), file_(std::move(fallbackFolder)) {
    for (std::size_t i = 0; i < kColumns; ++i) {
        header_[i].assign(header[i]);
        above127_.Scan(header[i]);
    }
    pending_.reserve(kBufferBytes);
}

RowSpool::~RowSpool() = default;

RowCells RowSpool::Header() const {
    RowCells cells;
    for (std::size_t i = 0; i < kColumns; ++i)
        cells[i] = header_[i];
    return cells;
}

void RowSpool::Flush() const {
    if (pending_.empty())
        return;
    file_.WriteAt(written_, pending_.data(), pending_.size());
    written_ += pending_.size();
    pending_.clear();
}

void RowSpool::Put(const char *data, std::size_t size) {
    if (size >= kDirectBytes) {
        Flush();
        file_.WriteAt(written_, data, size);
        written_ += size;
        return;
    }
    pending_.append(data, size);
    if (pending_.size() >= kBufferBytes)
        Flush();
}

void RowSpool::Add(const RowCells &cells) {
    if (finished_)
        throw std::logic_error("a row added to a spool after its last pass");
    for (const std::string_view &cell : cells) {
        AppendLength(pending_, cell.size());
        above127_.Scan(cell);
    }
    for (const std::string_view &cell : cells)
        Put(cell.data(), cell.size());
    ++count_;
}

void RowSpool::ForEach(const std::function<void(const RowCells &)> &visit, bool last) const {
    if (finished_)
        throw std::logic_error("a pass over a spool after its last pass");
    Flush();
    // buffer[begin, end) holds the bytes of the file from `offset - (end -
    // begin)` on; the buffer grows only for a row longer than it.
    std::string buffer(kBufferBytes, '\0');
    std::size_t begin = 0, end = 0;
    std::uint64_t offset = 0;
    // Makes `need` bytes available at buffer[begin], or as many as are left.
    auto fill = [&](std::size_t need) {
        if (end - begin >= need || offset >= written_)
            return;
        std::memmove(&buffer[0], buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
        if (buffer.size() < need)
            buffer.resize(std::max(need, buffer.size() + buffer.size() / 2));
        while (end < need && offset < written_) {
            std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size() - end, written_ - offset));
            std::size_t got = file_.ReadAt(offset, &buffer[end], want);
            if (got == 0)
                throw std::runtime_error("the row spool ended early");
            end += got;
            offset += got;
        }
    };
    RowCells cells;
    for (std::size_t row = 0; row < count_; ++row) {
        fill(kColumns * kMaxLengthBytes);
        std::array<std::size_t, kColumns> lengths;
        std::size_t at = begin;
        std::size_t total = 0;
        for (std::size_t i = 0; i < kColumns; ++i) {
            std::uint64_t length = 0;
            const char *from = buffer.data() + at;
            if (!ReadLength(from, buffer.data() + end, length))
                throw std::runtime_error("the row spool ended early");
            at = static_cast<std::size_t>(from - buffer.data());
            lengths[i] = static_cast<std::size_t>(length);
            total += lengths[i];
        }
        const std::size_t head = at - begin;
        fill(head + total);
        if (end - begin < head + total)
            throw std::runtime_error("the row spool ended early");
        at = begin + head;
        for (std::size_t i = 0; i < kColumns; ++i) {
            cells[i] = std::string_view(buffer.data() + at, lengths[i]);
            at += lengths[i];
        }
        begin = at;
        visit(cells);
    }
    if (last) {
        finished_ = true;
        std::string().swap(pending_);
        file_.Clear();
    }
}

} // namespace quentra::formats
