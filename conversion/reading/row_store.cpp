// SPDX-License-Identifier: MIT
#include "conversion/reading/row_store.h"

#include "conversion/formats/byte_lengths.h"

#include <algorithm>
#include <cstring>

namespace quentra {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNoteEnd = "; ";
} // namespace

void RowStore::Clear(std::string_view recFileName) {
    bytes_.Clear();
    recordNumbers_.clear();
    wideNumbers_.clear();
    keyTexts_.clear();
    hasKey_ = false;
    continuations_.clear();
    lengths_.clear();
    longRows_.clear();
    rowLead_.assign(kLineEnd);
    rowLead_.append(recFileName);
    rowLead_ += '\t';
}

std::vector<std::string_view> RowStore::Rows() const {
    std::vector<std::string_view> rows;
    std::string_view rest = Bytes();
    for (std::size_t i = 0; i < RowCount(); ++i) {
        std::size_t end = i + 1 < RowCount() ? rest.find(kLineEnd) : rest.size();
        rows.push_back(rest.substr(0, end));
        rest.remove_prefix(std::min(rest.size(), end + kLineEnd.size()));
    }
    return rows;
}

void RowStore::AddHeaderRow(std::string_view header) {
    bytes_.Append(header);
    recordNumbers_.push_back(0);
    if (keepColumns_)
        KeepLengths(0, 0, 0, false);
}

std::int64_t RowStore::RecordNumber(std::size_t row) const {
    if (recordNumbers_[row] != kWide)
        return recordNumbers_[row];
    auto at = std::lower_bound(wideNumbers_.begin(), wideNumbers_.end(), row,
                               [](const auto &entry, std::size_t wanted) { return entry.first < wanted; });
    return at->second;
}

void RowStore::AddKeyText(std::string_view key) {
    if (hasKey_ && std::string_view(keyTexts_).substr(lastKeyAt_, lastKeySize_) == key)
        return;
    AppendLength(keyTexts_, key.size());
    lastKeyAt_ = keyTexts_.size();
    lastKeySize_ = key.size();
    keyTexts_.append(key);
    hasKey_ = true;
}

void RowStore::KeepLengths(std::size_t time, std::size_t record, std::size_t field, bool noteEnd) {
    const auto end = static_cast<std::uint8_t>(noteEnd);
    if (time < kLong && record < kLong && field < kLong) {
        lengths_.insert(lengths_.end(), {static_cast<std::uint8_t>(time), static_cast<std::uint8_t>(record),
                                         static_cast<std::uint8_t>(field), end});
    } else {
        lengths_.insert(lengths_.end(), {kLong, kLong, kLong, end});
        longRows_.push_back({recordNumbers_.size() - 1, {time, record, field}});
    }
}

std::array<std::size_t, 3> RowStore::ColumnLengths(std::size_t row) const {
    const std::uint8_t *lengths = lengths_.data() + kKept * row;
    if (lengths[0] != kLong)
        return {lengths[0], lengths[1], lengths[2]};
    auto at = std::lower_bound(longRows_.begin(), longRows_.end(), row,
                               [](const auto &entry, std::size_t wanted) { return entry.first < wanted; });
    return at->second;
}

namespace {
// Copies `size` bytes, from one to two words' worth, as two words that may
// overlap.
template <typename Word> void CopyAsTwoWords(char *out, const char *from, std::size_t size) {
    Word head, tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + size - sizeof tail, &tail, sizeof tail);
}

// Writes `piece` at `out`; gives the place after it. Most columns are a
// few bytes long: up to 16 bytes are copied inline, which a call of memcpy
// would cost several times over.
char *Put(char *out, std::string_view piece) {
    const char *from = piece.data();
    const std::size_t size = piece.size();
    if (size > 16) {
        std::memcpy(out, from, size);
    } else if (size >= 8) {
        CopyAsTwoWords<std::uint64_t>(out, from, size);
    } else if (size >= 4) {
        CopyAsTwoWords<std::uint32_t>(out, from, size);
    } else {
        for (std::size_t i = 0; i < size; ++i)
            out[i] = from[i];
    }
    return out + size;
}
} // namespace

std::size_t RowStore::AddRow(const EntryColumns &columns, std::int64_t recordNumber) {
    // The line end of the row before and the data file column are the same
    // for every row, so they go in as one piece; then the other columns,
    // the whole row written in one stretch of the store.
    const bool noteEnd = columns.noteEnd;
    const std::size_t size = rowLead_.size() + columns.time.size() + columns.record.size() +
                             columns.field.size() + 3 + columns.note.size() + (noteEnd ? kNoteEnd.size() : 0);
    char *out = bytes_.Extend(size);
    const std::size_t rowAt = bytes_.Size() - size + kLineEnd.size();
    out = Put(out, rowLead_);
    out = Put(out, columns.time);
    *out++ = '\t';
    out = Put(out, columns.record);
    *out++ = '\t';
    out = Put(out, columns.field);
    *out++ = '\t';
    out = Put(out, columns.note);
    if (noteEnd)
        Put(out, kNoteEnd);
    if (recordNumber >= 0 && recordNumber < kWide) {
        recordNumbers_.push_back(static_cast<std::uint16_t>(recordNumber));
    } else {
        recordNumbers_.push_back(kWide);
        wideNumbers_.push_back({recordNumbers_.size() - 1, recordNumber});
    }
    if (keepColumns_)
        KeepLengths(columns.time.size(), columns.record.size(), columns.field.size(), noteEnd);
    return rowAt;
}

} // namespace quentra
