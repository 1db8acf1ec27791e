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
    bool savDictionary;                // the short and segment names ReadStat writes must differ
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
// named by a letter and four digits, "n0001", "n0002"... Their names
// differ from each other and from "note" within their first five letters:
// SPSS names the segments of a long string after those five letters, and
// two alike would collide. The letter is chosen once the other columns'
// names are known: "n", or "c" (then the first other letter) where a name
// of "n" would be one of theirs, in any letter case, or would give a
// segment name of a sav file twice.
constexpr std::size_t kMaxContinuations = 9999;
std::string ContinuationName(std::size_t number, char letter = 'n'); // from 1
// The letter for continuation columns after columns of these names (the
// header row's texts in xlsx), and for sav their widths in bytes (0 for a
// number); empty `bytes` for a format without segments.
char ContinuationLetter(const std::vector<std::string> &names, std::size_t continuations,
                        const std::vector<std::size_t> &bytes);

// The record or key column's variable name, made from its header text:
// letters, digits and "_" kept, any other character "_" (one for a
// character of several bytes), a name that does not start with a letter
// gets a "v" ahead, a reserved word a "_" behind, and a name of a fixed
// variable (in any letter case) a number behind. The fixed names come
// first: a key field "NOTE" becomes "NOTE_2", never the other way round.
// With `rules.savDictionary`, `bytes` holds the five columns' widths in
// bytes (0 for a number), and a name that would give a short or segment
// name of a sav file twice (a key "NOTE0" beside a note column of more
// than 36 segments) gets a number behind too.
std::string KeyVariableName(std::string_view header, const NameRules &rules,
                            const std::vector<std::size_t> &bytes = {});

// The names ReadStat writes in a sav file's dictionary for variables of
// these names and widths in bytes (0 for a number), in order: each
// variable's short name (its first eight letters in upper case, or
// "V<n>_A" when an earlier variable has that already), and for a string of
// more than 255 bytes one name for each further segment of 252 bytes: the
// short name's first five letters and, in turn, 1 to 9, A to Z, 0, 1...
std::vector<std::string> SavDictionaryNames(const std::vector<std::string> &names,
                                            const std::vector<std::size_t> &bytes);

// The longest record number or key value written as a number: every
// whole number of up to 15 digits is a double exactly, and readers show it
// with all its digits; beyond, some are not (2^53 + 1).
constexpr std::size_t kMaxNumberDigits = 15;

// Why a record or key value keeps its column text: nothing (a null
// pointer) for "0" and for 1 to 15 digits without a leading zero, with a
// "-" before them or not, the values that keep their meaning as a number
// and are shown again as written; else the reason, said after the value
// ("has a leading zero"). A record or key column whose every value is such
// a number is written as numbers, so that it merges with the data file's
// numeric column.
const char *WhyNotNumber(std::string_view value);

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
