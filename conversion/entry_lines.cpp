#include "entry_lines.h"

#include <algorithm>

namespace quentra {

namespace {

constexpr std::string_view kFieldMarker = "  Field: ";
constexpr std::string_view kRecordMarker = " Record";
constexpr std::string_view kTab = "\t";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNoteEnd = "; ";

// The text before the first `marker`: empty when the marker does not occur.
std::string_view TextBefore(std::string_view text, std::string_view marker) {
    std::size_t at = text.find(marker);
    return at == std::string_view::npos ? std::string_view() : text.substr(0, at);
}

// Removes everything up to and including the first `marker`; false, with
// the text untouched, when the marker does not occur.
bool RemoveThrough(std::string_view &text, std::string_view marker) {
    std::size_t at = text.find(marker);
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
    rowStarts_.clear();
    recordNumbers_.clear();
}

std::string_view RowStore::Row(std::size_t index) const {
    std::size_t begin = rowStarts_[index];
    std::size_t end = index + 1 < rowStarts_.size() ? rowStarts_[index + 1] - kLineEnd.size()
                                                    : bytes_.Size();
    return bytes_.View(begin, end);
}

void RowStore::StartRow(std::uint16_t recordNumber) {
    if (!rowStarts_.empty())
        bytes_.Append(kLineEnd);
    rowStarts_.push_back(bytes_.Size());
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
        if (line.find(kFieldMarker) == std::string_view::npos)
            return false;
        FixMode(line);
    }
    if (line.find(entryMarker_) != std::string_view::npos)
        StartEntry(line);
    else if (rows_.RowCount() > 0)
        rows_.AppendToLastRow(line); // a continuation line, taken as it is
    // A continuation line ahead of the first entry has no row to join.
    return true;
}

void EntryLineParser::FixMode(std::string_view line) {
    std::string_view head = TextBefore(line, kFieldMarker);
    std::size_t open = head.find('(');
    if (open == std::string_view::npos) {
        recordLabel_ = kRecordLabel;
    } else if (open + 1 < head.size() && IsDigit(head[open + 1])) {
        // A record number in parentheses; a further "(" opens a key field.
        std::string_view rest = head.substr(open + 1);
        if (rest.find('(') == std::string_view::npos)
            recordLabel_ = kRecordLabel;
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

void EntryLineParser::StartEntry(std::string_view line) {
    std::string_view time = TextBefore(line, kRecordMarker);
    if (rows_.RowCount() == 0) {
        firstNoteTime_.assign(time);
        rows_.StartRow(0);
        rows_.AppendToLastRow("recfile\ttime\t");
        rows_.AppendToLastRow(IsRecordMode() ? std::string_view("record") : recordLabel_);
        rows_.AppendToLastRow("\tfield\tnote");
    } else {
        lastNoteTime_.assign(time);
    }

    // The record column. Every piece below is a view into the line.
    std::string_view rest = line;
    std::string_view record;
    if (!IsRecordMode()) {
        RemoveThrough(rest, entryMarker_); // present: that is what made it an entry line
        rest = Trimmed(rest);
        record = TextBefore(rest, ")");
    } else if (TextBefore(line, kFieldMarker).find('(') != std::string_view::npos) {
        RemoveThrough(rest, "(");
        rest = Trimmed(rest);
        record = TextBefore(rest, ")");
    } else {
        // The record number follows " Record" and one more byte and ends at
        // the next blank. A line whose " Record" does not come before its
        // "  Field: " has no record number: the column stays empty (the
        // number 0) rather than take a word from the note.
        std::size_t at = TextBefore(line, kFieldMarker).find(kRecordMarker);
        if (at != std::string_view::npos) {
            rest.remove_prefix(std::min(rest.size(), at + kRecordMarker.size() + 1));
            record = TextBefore(rest, " ");
        }
    }

    // The field column: the word after the first "  Field: " left. Where the
    // record column used that marker up, the line's own first "  Field: "
    // serves. A field name with no blank after it runs to the line's end.
    std::string_view afterRecord = rest;
    bool hasField = RemoveThrough(rest, kFieldMarker);
    if (!hasField) {
        rest = line;
        hasField = RemoveThrough(rest, kFieldMarker);
    }
    std::string_view field;
    std::string_view note;
    if (hasField) {
        std::size_t blank = rest.find(' ');
        field = rest.substr(0, blank);
        if (blank != std::string_view::npos)
            note = Trimmed(rest.substr(blank));
    } else {
        // A key-field entry with no "  Field: " at all: no field, and all
        // that follows the key value's ")" is the note, kept whole.
        std::size_t close = afterRecord.find(')');
        note = Trimmed(close == std::string_view::npos ? afterRecord : afterRecord.substr(close + 1));
    }

    rows_.StartRow(ReadNumber(record));
    for (std::string_view piece : {std::string_view(recFileName_), kTab, time, kTab, record, kTab, field, kTab})
        rows_.AppendToLastRow(piece);
    if (!note.empty()) {
        // The two bytes after the field name's blanks (" :" in an
        // original file) separate it from the note and are dropped.
        if (hasField)
            note.remove_prefix(std::min<std::size_t>(2, note.size()));
        rows_.AppendToLastRow(note);
        rows_.AppendToLastRow(kNoteEnd);
    }
}

} // namespace quentra
