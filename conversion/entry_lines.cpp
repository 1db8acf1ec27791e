#include "conversion/entry_lines.h"

#include <algorithm>
#include <cstring>

namespace quentra {

namespace {

constexpr std::string_view kFieldMarker = "  Field: ";
constexpr std::string_view kRecordMarker = " Record";
constexpr std::string_view kTab = "\t";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNoteEnd = "; ";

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

// The first `marker` in `text`, or npos. Scans for the marker's first byte
// that is not a blank: blanks are common in notes and would stop the scan
// at every word.
std::size_t Find(std::string_view text, std::string_view marker) {
    if (marker.empty())
        return 0;
    if (marker.size() > text.size())
        return std::string_view::npos;
    std::size_t anchor = 0;
    while (anchor + 1 < marker.size() && marker[anchor] == ' ')
        ++anchor;
    const char *first = text.data();
    const char *from = first + anchor;
    const char *last = first + (text.size() - marker.size()) + anchor; // last place the anchor may be
    while (from <= last) {
        const char *hit = FindByte(from, last + 1, marker[anchor]);
        if (!hit)
            break;
        const char *start = hit - anchor;
        if (std::memcmp(start, marker.data(), marker.size()) == 0)
            return static_cast<std::size_t>(start - first);
        from = hit + 1;
    }
    return std::string_view::npos;
}

// The text before the first `marker`: empty when the marker does not occur.
std::string_view TextBefore(std::string_view text, std::string_view marker) {
    std::size_t at = Find(text, marker);
    return at == std::string_view::npos ? std::string_view() : text.substr(0, at);
}

// Removes everything up to and including the first `marker`; false, with
// the text untouched, when the marker does not occur.
bool RemoveThrough(std::string_view &text, std::string_view marker) {
    std::size_t at = Find(text, marker);
    if (at == std::string_view::npos)
        return false;
    text.remove_prefix(at + marker.size());
    return true;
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

std::uint16_t ReadNumber(std::string_view text) {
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
    // Unsigned 32-bit arithmetic: the largest value read, 2147483649 or
    // 0xFFFFFFFF, fits, and the sign and the final cut to 16 bits are
    // plain two's-complement steps.
    const std::uint32_t limit = base == 10 ? 214748364u : 268435455u;
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        int digit = base == 10 ? (IsDigit(text[i]) ? text[i] - '0' : -1) : HexDigit(text[i]);
        if (digit < 0 || value > limit)
            return static_cast<std::uint16_t>(value); // cut short: unsigned
        value = value * base + static_cast<std::uint32_t>(digit);
    }
    if (negative)
        value = 0u - value;
    return static_cast<std::uint16_t>(value);
}

void RowStore::Clear() {
    bytes_.Clear();
    recordNumbers_.clear();
}

std::vector<std::string_view> RowStore::Rows() const {
    std::vector<std::string_view> rows;
    std::string_view rest = Bytes();
    for (std::size_t i = 0; i < RowCount(); ++i) {
        std::size_t end = i + 1 < RowCount() ? Find(rest, kLineEnd) : rest.size();
        rows.push_back(rest.substr(0, end));
        rest.remove_prefix(std::min(rest.size(), end + kLineEnd.size()));
    }
    return rows;
}

void RowStore::AppendToLastRow(std::string_view line) {
    if (IsStaged(line))
        bytes_.Commit(line.size()); // already where it belongs
    else
        bytes_.Append(line);
}

void RowStore::AddRow(std::string_view header, std::uint16_t recordNumber,
                      const std::string_view (&columns)[4], std::string_view note, std::string_view noteEnd,
                      std::string_view line) {
    const bool first = RowCount() == 0;
    // The bytes ahead of the note: the line end that closes the row before
    // (for the first row, the header row and its line end), then the
    // columns. They are gathered apart, as a staged line is overwritten.
    std::size_t headSize = (first ? header.size() : 0) + kLineEnd.size();
    for (std::string_view column : columns)
        headSize += column.size() + kTab.size();
    head_.resize(headSize);
    char *out = &head_[0];
    auto put = [&out](std::string_view piece) {
        if (!piece.empty())
            std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    };
    if (first)
        put(header);
    put(kLineEnd);
    for (std::string_view column : columns) {
        put(column);
        put(kTab);
    }
    const std::size_t total = head_.size() + note.size() + noteEnd.size();
    char *row;
    if (IsStaged(line)) {
        // The row is written over the line it comes from: the note, the
        // line's tail, moves into place first, overlap and all.
        const std::size_t noteFrom = static_cast<std::size_t>(note.data() - line.data());
        row = bytes_.Spare(line.size(), total);
        std::memmove(row + head_.size(), row + noteFrom, note.size());
    } else {
        row = bytes_.Spare(0, total);
        if (!note.empty())
            std::memcpy(row + head_.size(), note.data(), note.size());
    }
    std::memcpy(row, head_.data(), head_.size());
    if (!noteEnd.empty())
        std::memcpy(row + head_.size() + note.size(), noteEnd.data(), noteEnd.size());
    bytes_.Commit(total);
    if (first)
        recordNumbers_.push_back(0);
    recordNumbers_.push_back(recordNumber);
}

void EntryLineParser::BeginEntryLines(std::string_view recFileName) {
    recFileName_.assign(recFileName);
    recordLabel_.clear();
    entryMarker_.clear();
    firstNoteTime_.clear();
    lastNoteTime_.clear();
    rows_.Clear();
}

bool EntryLineParser::ParseNoteLine(std::string_view line) {
    if (entryMarker_.empty()) {
        if (Find(line, kFieldMarker) == std::string_view::npos)
            return false;
        FixMode(line);
    }
    std::size_t markerAt = Find(line, entryMarker_);
    if (markerAt != std::string_view::npos)
        StartEntry(line, markerAt);
    else if (rows_.RowCount() > 0)
        rows_.AppendToLastRow(line); // a continuation line, taken as it is
    // A continuation line ahead of the first entry has no row to join.
    return true;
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
    if (IsRecordMode())
        entryMarker_ = kFieldMarker;
    else
        entryMarker_ = " (" + recordLabel_ + " =";
}

void EntryLineParser::StartEntry(std::string_view line, std::size_t markerAt) {
    // Each marker is looked for once; in record mode the entry marker is
    // the field marker.
    const std::size_t npos = std::string_view::npos;
    const std::size_t recordAt = Find(line, kRecordMarker);
    const std::size_t fieldAt = IsRecordMode() ? markerAt : Find(line, kFieldMarker);
    const std::string_view beforeField = fieldAt == npos ? std::string_view() : line.substr(0, fieldAt);

    std::string_view time = recordAt == npos ? std::string_view() : line.substr(0, recordAt);
    std::string header;
    if (rows_.RowCount() == 0) {
        firstNoteTime_.assign(time);
        header = "recfile\ttime\t";
        header += IsRecordMode() ? std::string_view("record") : std::string_view(recordLabel_);
        header += "\tfield\tnote";
    } else {
        lastNoteTime_.assign(time);
    }

    // The record column. Every piece below is a view into the line.
    std::string_view rest = line;
    std::string_view record;
    if (!IsRecordMode()) {
        rest = Trimmed(line.substr(markerAt + entryMarker_.size()));
        record = TextBefore(rest, ")");
    } else if (FindByte(beforeField, '(') != npos) {
        RemoveThrough(rest, "(");
        rest = Trimmed(rest);
        record = TextBefore(rest, ")");
    } else {
        // The record number follows " Record" and one more byte and ends at
        // the next blank. A line whose " Record" does not come before its
        // "  Field: " has no record number: the column stays empty (the
        // number 0) rather than take a word from the note.
        if (recordAt != npos && recordAt + kRecordMarker.size() <= fieldAt) {
            rest.remove_prefix(std::min(rest.size(), recordAt + kRecordMarker.size() + 1));
            record = TextBefore(rest, " ");
        }
    }

    // The field column: the word after the first "  Field: " left. Where the
    // record column used that marker up, the line's own first "  Field: "
    // serves. A field name with no blank after it runs to the line's end.
    std::string_view afterRecord = rest;
    const std::size_t restAt = static_cast<std::size_t>(rest.data() - line.data());
    bool hasField;
    if (fieldAt != npos && fieldAt >= restAt) {
        rest = line.substr(fieldAt + kFieldMarker.size()); // the line's first is the first left
        hasField = true;
    } else {
        hasField = RemoveThrough(rest, kFieldMarker);
    }
    if (!hasField) {
        rest = line;
        hasField = RemoveThrough(rest, kFieldMarker);
    }
    std::string_view field;
    std::string_view note;
    bool hasNote = false;
    if (hasField) {
        std::size_t blank = FindByte(rest, ' ');
        field = rest.substr(0, blank);
        if (blank != std::string_view::npos)
            note = Trimmed(rest.substr(blank));
        hasNote = !note.empty();
    } else {
        // A key-field entry with no "  Field: " at all: no field, and all
        // that follows the key value's ")" is the note, kept whole.
        std::size_t close = afterRecord.find(')');
        note = Trimmed(close == std::string_view::npos ? afterRecord : afterRecord.substr(close + 1));
        hasNote = !note.empty();
    }

    // The note is the line's tail; the two bytes after the field name's
    // blanks (" :" in an original file) are dropped ahead of it.
    if (hasField)
        note.remove_prefix(std::min<std::size_t>(2, note.size()));
    // An empty note gets no "; ", nor does a line without one.
    const std::string_view columns[4] = {recFileName_, time, record, field};
    const std::size_t noteFrom =
        note.empty() ? line.size() : static_cast<std::size_t>(note.data() - line.data());
    rows_.AddRow(header, ReadNumber(record), columns, line.substr(noteFrom),
                 hasNote ? kNoteEnd : std::string_view(), line);
}

} // namespace quentra
