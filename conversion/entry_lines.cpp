// SPDX-License-Identifier: MIT
#include "conversion/entry_lines.h"

#include <algorithm>
#include <cstring>

namespace quentra {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNoteEnd = "; ";
constexpr std::size_t npos = std::string_view::npos;

// The first `c` in [from, to), or null.
const char *FindByte(const char *from, const char *to, char c) {
    if (from == to)
        return nullptr; // an empty view may have no data at all
    return static_cast<const char *>(std::memchr(from, c, static_cast<std::size_t>(to - from)));
}

// The first `c` in `text`, or npos.
std::size_t FindByte(std::string_view text, char c) {
    const char *hit = FindByte(text.data(), text.data() + text.size(), c);
    return hit ? static_cast<std::size_t>(hit - text.data()) : std::string_view::npos;
}

// The first blank in `text`, or npos. The words it ends (record numbers,
// field names) are short and mostly followed by the rest of the line:
// sixteen bytes are looked at at once while the text holds that many, and
// no library call is made for a few bytes.
std::size_t FindBlank(std::string_view text) {
    std::size_t i = 0;
#if defined(__SSE2__) && defined(__GNUC__)
    const __m128i blank = _mm_set1_epi8(' ');
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + i));
        const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, blank)));
        if (hits != 0)
            return i + static_cast<unsigned>(__builtin_ctz(hits));
    }
#endif
    for (; i < text.size(); ++i)
        if (text[i] == ' ')
            return i;
    return npos;
}

// A marker that lines are searched for, with the place of its first byte
// that is not a blank: the search scans for that byte, since blanks are
// common in notes and would stop the scan at every word. The place is
// worked out once per marker, not once per search.
struct Marker {
    std::string_view text;
    std::size_t anchor = 0;

    constexpr explicit Marker(std::string_view marker) : text(marker) {
        while (anchor + 1 < text.size() && text[anchor] == ' ')
            ++anchor;
    }
    // A marker whose anchor was worked out before.
    constexpr Marker(std::string_view marker, std::size_t knownAnchor) : text(marker), anchor(knownAnchor) {}
};

constexpr Marker kFieldMarker("  Field: ");
constexpr Marker kRecordMarker(" Record");

// Which of the landmarks, the bytes whose first places the reader finds,
// each search starts from.
constexpr std::size_t kFieldLandmark = 0;
constexpr std::size_t kRecordLandmark = 1;
constexpr std::size_t kParenthesisLandmark = 2;
static_assert(EntryLineParser::kLandmarks[kFieldLandmark] == kFieldMarker.text[kFieldMarker.anchor]);
static_assert(EntryLineParser::kLandmarks[kRecordLandmark] == kRecordMarker.text[kRecordMarker.anchor]);
static_assert(EntryLineParser::kLandmarks[kParenthesisLandmark] == '(');

// The landmark that is `c`, or kCount for a byte that is none.
std::size_t LandmarkOf(char c) {
    std::size_t k = 0;
    while (k < FirstPlaces::kCount && EntryLineParser::kLandmarks[k] != c)
        ++k;
    return k;
}

// Where a search for a marker whose anchor byte is landmark `k` may start.
std::size_t AnchorFrom(std::size_t k, const FirstPlaces &places) {
    return k < FirstPlaces::kCount ? places.of[k] : 0;
}

// The first `marker` in `text` whose anchor lies at `anchorFrom` or later,
// or npos: the search proper, for when the first place tried is no match.
std::size_t FindFrom(std::string_view text, const Marker &marker, std::size_t anchorFrom) {
    const std::size_t size = marker.text.size();
    if (size == 0)
        return 0;
    if (size > text.size())
        return npos;
    const std::size_t anchor = marker.anchor;
    const char anchorByte = marker.text[anchor];
    const std::size_t last = text.size() - size + anchor; // last place the anchor may be
    for (std::size_t at = std::max(anchorFrom, anchor); at <= last; ++at) {
        if (text[at] != anchorByte) {
            const char *hit = FindByte(text.data() + at, text.data() + last + 1, anchorByte);
            if (!hit)
                break;
            at = static_cast<std::size_t>(hit - text.data());
        }
        if (std::memcmp(text.data() + at - anchor, marker.text.data(), size) == 0)
            return at - anchor;
    }
    return npos;
}

// The first `marker` in `text`, or npos. No anchor byte of the marker lies
// before `anchorFrom`: a caller that knows where that byte first occurs
// lets the search start there (npos: the byte, so the marker, is absent).
// Inline, since it runs several times per line, and most searches end at
// that first place: a marker known to the compiler is then compared in a
// few instructions.
inline std::size_t Find(std::string_view text, const Marker &marker, std::size_t anchorFrom = 0) {
    if (anchorFrom == npos)
        return npos;
    const std::size_t size = marker.text.size();
    if (anchorFrom >= marker.anchor && size > 0 && size <= text.size() &&
        anchorFrom - marker.anchor <= text.size() - size) {
        const std::size_t start = anchorFrom - marker.anchor;
        if (std::memcmp(text.data() + start, marker.text.data(), size) == 0)
            return start;
        ++anchorFrom; // that place is no match: the search goes on after it
    }
    return FindFrom(text, marker, anchorFrom);
}

// The text before the first `marker`: empty when the marker does not occur.
std::string_view TextBefore(std::string_view text, const Marker &marker) {
    std::size_t at = Find(text, marker);
    return at == npos ? std::string_view() : text.substr(0, at);
}
std::string_view TextBefore(std::string_view text, char c) {
    std::size_t at = FindByte(text, c);
    return at == npos ? std::string_view() : text.substr(0, at);
}

// Removes every leading byte up to code 32: blanks, TABs, other controls.
std::string_view Trimmed(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
        ++i;
    return text.substr(i);
}

// The run strictly between the first "(" and the first " =" of a text;
// empty when either is missing or the " =" does not follow the "(".
std::string_view LabelOf(std::string_view text) {
    std::size_t open = text.find('(');
    std::size_t equals = text.find(" =");
    if (open == std::string_view::npos || equals == std::string_view::npos || equals < open)
        return {};
    return text.substr(open + 1, equals - open - 1);
}

// The record column of an entry line, and L: the rest of the line after
// the record column's rule has taken its part, where the field is looked
// for next.
struct RecordColumn {
    std::string_view text;
    std::string_view rest;
};

// Key-field mode: the key value follows the entry marker, which ends at
// `valueFrom`, and runs to the last ")" ahead of the line's "  Field: "
// (at `fieldAt`), so that a key holding ")" itself is kept whole; with no
// ")" there, to the next ")". Blanks and controls ahead of it are trimmed
// off.
RecordColumn KeyColumn(std::string_view line, std::size_t valueFrom, std::size_t fieldAt) {
    std::string_view rest = Trimmed(line.substr(valueFrom));
    const std::size_t restAt = static_cast<std::size_t>(rest.data() - line.data());
    // The first "  Field: " of the rest: the line's, unless that lies
    // ahead of the key.
    std::size_t fieldInRest = npos;
    if (fieldAt != npos && fieldAt >= restAt)
        fieldInRest = fieldAt - restAt;
    else if (fieldAt != npos)
        fieldInRest = Find(rest, kFieldMarker);
    if (fieldInRest != npos) {
        const std::size_t close = rest.substr(0, fieldInRest).rfind(')');
        if (close != npos)
            return {rest.substr(0, close), rest};
    }
    return {TextBefore(rest, ')'), rest};
}

// Record mode with a "(" ahead of the field marker, at `open`: the record
// number is read between it and the next ")", trimmed at its front.
RecordColumn ParenthesisedRecordColumn(std::string_view line, std::size_t open) {
    std::string_view rest = Trimmed(line.substr(open + 1));
    return {TextBefore(rest, ')'), rest};
}

// Record mode otherwise: the record number follows " Record" and one more
// byte, and ends at the next blank. A line whose " Record" does not come
// before its "  Field: " has no record number: the column stays empty (the
// number 0) rather than take a word from the note.
RecordColumn BareRecordColumn(std::string_view line, std::size_t recordAt, std::size_t fieldAt) {
    if (recordAt == npos || recordAt + kRecordMarker.text.size() > fieldAt)
        return {{}, line};
    std::string_view rest = line.substr(std::min(line.size(), recordAt + kRecordMarker.text.size() + 1));
    const std::size_t blank = FindBlank(rest);
    return {blank == npos ? std::string_view() : rest.substr(0, blank), rest};
}

// The field and note columns, and whether "; " ends the note.
struct FieldAndNote {
    std::string_view field;
    std::string_view note;
    bool noteEnd = false;
};

// The field is the word after the first "  Field: " in `rest`; the note
// follows the blanks after that word, less its first two bytes (" :" in an
// original file), and ends in "; " unless nothing but blanks and controls
// follow the field. `fieldAt` is the line's first "  Field: ", which serves
// when `rest` holds none.
FieldAndNote ReadFieldAndNote(std::string_view line, std::string_view rest, std::size_t fieldAt) {
    const std::size_t restAt = static_cast<std::size_t>(rest.data() - line.data());
    std::string_view afterMarker;
    if (fieldAt != npos && fieldAt >= restAt) {
        // The line's first "  Field: " lies in `rest`, so it is the first
        // there too: no need to look again.
        afterMarker = line.substr(fieldAt + kFieldMarker.text.size());
    } else if (std::size_t at = Find(rest, kFieldMarker); at != npos) {
        afterMarker = rest.substr(at + kFieldMarker.text.size());
    } else if (fieldAt != npos) {
        afterMarker = line.substr(fieldAt + kFieldMarker.text.size());
    } else {
        // A key-field entry with no "  Field: " at all: no field, and all
        // that follows the key value's ")" is the note, kept whole.
        std::size_t close = FindByte(rest, ')');
        std::string_view note = Trimmed(close == npos ? rest : rest.substr(close + 1));
        return {{}, note, !note.empty()};
    }
    const std::size_t blank = FindBlank(afterMarker);
    FieldAndNote columns;
    columns.field = afterMarker.substr(0, blank); // no blank: the field runs to the line's end
    if (blank != npos) {
        columns.note = Trimmed(afterMarker.substr(blank));
        columns.noteEnd = !columns.note.empty();
        columns.note.remove_prefix(std::min<std::size_t>(2, columns.note.size()));
    }
    return columns;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::int64_t ReadNumber(std::string_view text) {
    // Most record numbers and key values are decimal digits and nothing
    // else. Up to nine of them are read as they stand: below 10^9 none of
    // the rules below can change the value.
    if (!text.empty() && text.size() <= 9) {
        std::uint32_t value = 0;
        std::size_t digits = 0;
        for (; digits < text.size() && IsDigit(text[digits]); ++digits)
            value = value * 10 + static_cast<std::uint32_t>(text[digits] - '0');
        if (digits == text.size())
            return value;
    }
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    unsigned base = 10;
    if (i < text.size()) {
        char c = text[i];
        if (c == '-' || c == '+') {
            negative = c == '-';
            ++i;
        } else if (c == '$' || c == 'x' || c == 'X') {
            base = 16;
            ++i;
        } else if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
    }
    // The largest value read, 10^18 - 1 or 2^60 - 1, and its negation fit
    // in 64 bits. A number cut short keeps no sign.
    constexpr std::uint64_t kDecimalStop = 99999999999999999u; // 10^17 - 1
    constexpr std::uint64_t kHexStop = 72057594037927935u;     // 2^56 - 1
    std::uint64_t value = 0;
    if (base == 10) {
        for (; i < text.size(); ++i) {
            unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
            if (digit > 9 || value > kDecimalStop)
                return static_cast<std::int64_t>(value);
            value = value * 10 + digit;
        }
    } else {
        for (; i < text.size(); ++i) {
            int digit = HexDigit(text[i]);
            if (digit < 0 || value > kHexStop)
                return static_cast<std::int64_t>(value);
            value = value * 16 + static_cast<std::uint64_t>(digit);
        }
    }
    return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

bool IsPlainNumberText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (!IsDigit(text[i]))
            return false;
    return true;
}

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
    for (std::size_t size = key.size();; size >>= 7) {
        const char byte = static_cast<char>(size & 0x7F);
        if (size < 0x80) {
            keyTexts_ += byte;
            break;
        }
        keyTexts_ += static_cast<char>(byte | 0x80);
    }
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

void EntryLineParser::BeginEntryLines(std::string_view recFileName, bool keepColumns) {
    recFileName_.assign(recFileName);
    recordLabel_.clear();
    entryMarker_.clear();
    entryAnchor_ = 0;
    entryLandmark_ = FirstPlaces::kCount;
    recordMode_ = false;
    continued_ = false;
    firstNoteTime_.clear();
    lastNoteTimeAt_ = 0;
    lastNoteTimeSize_ = 0;
    rows_.Clear(recFileName);
    rows_.KeepColumns(keepColumns);
}

bool EntryLineParser::ParseNoteLine(std::string_view line) {
    return ParseNoteLine(line, FindFirstPlaces(line, kLandmarks));
}

bool EntryLineParser::ParseNoteLine(std::string_view line, const FirstPlaces &places) {
    if (entryMarker_.empty()) {
        if (Find(line, kFieldMarker, places.of[kFieldLandmark]) == npos)
            return false;
        FixMode(line);
    }
    // In record mode the entry marker is the field marker, whose text the
    // compiler knows.
    const std::size_t markerAt =
        recordMode_ ? Find(line, kFieldMarker, places.of[kFieldLandmark])
                    : Find(line, Marker(entryMarker_, entryAnchor_), AnchorFrom(entryLandmark_, places));
    if (markerAt != npos)
        StartEntry(line, markerAt, places);
    else if (rows_.RowCount() > 0 || continued_)
        rows_.AppendToLastRow(line); // a continuation line, taken as it is
    // A continuation line ahead of the first entry has no row to join.
    return true;
}

void EntryLineParser::ParseLines(ChunkLines &lines) {
    FirstPlaces places;
    const auto scan = [&places](const char *from, const char *to) {
        return ScanLine(from, to, kLandmarks, places);
    };
    while (!lines.UsedUp() && !lines.AtCtrlZ()) {
        const std::string_view line = lines.ReadLine(scan);
        if (!line.empty())
            ParseNoteLine(line, places); // never false once the mode is fixed
    }
}

void EntryLineParser::ContinueFrom(const EntryLineParser &before) {
    BeginEntryLines(before.recFileName_, before.rows_.KeepsColumns());
    recordLabel_ = before.recordLabel_;
    entryMarker_ = before.entryMarker_;
    entryAnchor_ = before.entryAnchor_;
    entryLandmark_ = before.entryLandmark_;
    recordMode_ = before.recordMode_;
    continued_ = true;
}

void EntryLineParser::FixMode(std::string_view line) {
    std::string_view head = TextBefore(line, kFieldMarker);
    std::size_t open = head.find('(');
    if (open == std::string_view::npos) {
        recordLabel_.assign(kRecordLabel);
    } else if (open + 1 < head.size() && IsDigit(head[open + 1])) {
        // A record number in parentheses; a further "(" opens a key field.
        std::string_view rest = head.substr(open + 1);
        if (rest.find('(') == std::string_view::npos)
            recordLabel_.assign(kRecordLabel);
        else
            recordLabel_ = LabelOf(rest);
    } else {
        recordLabel_ = LabelOf(head);
    }
    recordMode_ = recordLabel_ == kRecordLabel;
    if (recordMode_)
        entryMarker_ = kFieldMarker.text;
    else
        entryMarker_ = " (" + recordLabel_ + " =";
    entryAnchor_ = Marker(entryMarker_).anchor;
    entryLandmark_ = LandmarkOf(entryMarker_[entryAnchor_]);
}

std::string EntryLineParser::HeaderRow() const {
    return "recfile\ttime\t" + (recordMode_ ? std::string("record") : recordLabel_) + "\tfield\tnote";
}

void EntryLineParser::StartEntry(std::string_view line, std::size_t markerAt, const FirstPlaces &places) {
    // Each marker is looked for once, from the first place of its anchor
    // byte on; in record mode the entry marker is the field marker.
    const std::size_t recordAt = Find(line, kRecordMarker, places.of[kRecordLandmark]);
    const std::size_t fieldAt = recordMode_ ? markerAt : Find(line, kFieldMarker, places.of[kFieldLandmark]);

    // The time: everything before " Record".
    const std::string_view time = recordAt == npos ? std::string_view() : line.substr(0, recordAt);
    const bool first = rows_.RowCount() == 0 && !continued_;
    if (first) {
        firstNoteTime_.assign(time);
        rows_.AddHeaderRow(HeaderRow());
    }

    // The record column, by the rule of the mode and the line; then the
    // field and the note from what it leaves.
    RecordColumn record;
    if (!recordMode_)
        record = KeyColumn(line, markerAt + entryMarker_.size(), fieldAt);
    else if (const std::size_t open = places.of[kParenthesisLandmark]; open < fieldAt)
        record = ParenthesisedRecordColumn(line, open);
    else
        record = BareRecordColumn(line, recordAt, fieldAt);
    const FieldAndNote rest = ReadFieldAndNote(line, record.rest, fieldAt);

    const std::size_t rowAt =
        rows_.AddRow({time, record.text, rest.field, rest.note, rest.noteEnd}, ReadNumber(record.text));
    if (!recordMode_)
        rows_.AddKeyText(record.text);
    if (!first) {
        // The last note's time is not copied out entry by entry: it is the
        // second column of the last row, which lies in the store.
        lastNoteTimeAt_ = rowAt + recFileName_.size() + 1;
        lastNoteTimeSize_ = time.size();
    }
}

} // namespace quentra
