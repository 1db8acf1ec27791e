// SPDX-License-Identifier: MIT
#include "conversion/reading/entry_lines.h"

#include "conversion/reading/text_search.h"

#include <algorithm>
#include <cstring>

namespace quentra {

namespace {

constexpr std::string_view kNoteEnd = "; ";
constexpr std::size_t npos = std::string_view::npos;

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
