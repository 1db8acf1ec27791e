// SPDX-License-Identifier: MIT
// The pieces the table formats share: cutting a note too long for one
// cell into pieces, the record or key column's type, and variable names
// (cells are decoded by CellDecoder, in text.h).
#pragma once

#include "conversion/formats/rows.h"
#include "conversion/formats/text.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quentra {
namespace formats {

// How a format names its variables.
struct NameRules {
    std::size_t maxLength;
    std::vector<std::string> reserved; // compared without regard to letter case
    bool reserveStrDigits;             // names that begin "str" and a digit: Stata's types
};
NameRules StataNameRules();
NameRules SpssNameRules();

// The fixed variables' names, in the order of the columns; the record or
// key column (the third) is named from the header row.
constexpr const char *kRecfileName = "recfile";
constexpr const char *kTimeName = "time";
constexpr const char *kFieldName = "field";
constexpr const char *kNoteName = "note";

// A note longer than one cell holds continues in further note columns
// named "n0001", "n0002"... Their names differ from each other and from
// "note" within their first five letters: SPSS names the segments of a
// long string after those five letters, and two alike would collide.
constexpr std::size_t kMaxContinuations = 9999;
std::string ContinuationName(std::size_t number); // from 1
bool IsContinuationName(std::string_view name);   // in any letter case

// The record or key column's variable name, made from its header text:
// letters, digits and "_" kept, any other character "_", a name that does
// not start with a letter gets a "v" ahead, a reserved word a "_" behind,
// and a name of a fixed or continuation variable (in any letter case) a
// number behind. The fixed names come first: a key field "NOTE" becomes
// "NOTE_2", never the other way round.
std::string KeyVariableName(std::string_view header, const NameRules &rules);

// True for "0" and for 1 to 9 digits without a leading zero: the values
// that keep their meaning as an integer. A record or key column whose
// every value is one is written as numbers, so that it merges with the
// data file's numeric column.
bool IsPlainNumber(std::string_view value);

// What bounds one cell of a format.
enum class CellLimit {
    None,           // csv, dta (strL): a cell takes any note
    XlsxCharacters, // 32,767 UTF-16 characters, counted after escaping "_xHHHH_"
    SavBytes,       // 9,324 bytes of UTF-8: 37 segments of 252 bytes
};
constexpr std::size_t kXlsxMaxCellCharacters = 32767;
constexpr std::size_t kSavMaxCellBytes = 9324;

// A cell's size under its format's limit (characters after escaping for
// xlsx, bytes for sav and the others).
std::size_t CellSize(std::string_view utf8, CellLimit limit);

// Cuts a note into pieces that each fit one cell: never inside a
// character or an xlsx escape, and, where the piece holds anything but
// blanks, never so that a piece before the last ends in a blank (readers
// of SPSS and Stata files drop trailing blanks). Joined in order the
// pieces are the note. An empty note is one empty piece.
void SplitNote(std::string_view utf8, CellLimit limit, std::vector<std::string_view> &pieces);

// Appends text for an xlsx cell: a "_" that starts "_xHHHH_" becomes
// "_x005F_", so that readers, which read "_xHHHH_" as the character
// U+HHHH, show the text as written.
void AppendXlsxEscaped(std::string &out, std::string_view utf8);

// Characters (not bytes) of a UTF-8 text.
std::size_t CountCharacters(std::string_view utf8);
// The longest start of a UTF-8 text with at most `characters` characters.
std::string_view FirstCharacters(std::string_view utf8, std::size_t characters);

} // namespace formats
} // namespace quentra
