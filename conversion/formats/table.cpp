// SPDX-License-Identifier: MIT
#include "conversion/formats/table.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace quentra {
namespace formats {

std::size_t CountCharacters(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string_view FirstCharacters(std::string_view utf8, std::size_t characters) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && seen++ == characters)
            return utf8.substr(0, i);
    }
    return utf8;
}

NameRules StataNameRules() {
    return {32,
            {"_all", "_b", "byte", "_coef", "_cons", "double", "float", "if", "in", "int", "long", "_n",
             "_pi", "_pred", "_rc", "_skip", "strl", "using", "with"},
            true,
            false};
}

NameRules SpssNameRules() {
    return {
        32, {"all", "and", "by", "eq", "ge", "gt", "le", "lt", "ne", "not", "or", "to", "with"}, false, true};
}

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// ReadStat refuses every Stata name that begins with "str" and a digit,
// whatever follows (it reads the name with sscanf's "str%d"), so "str1_"
// is refused as "str1" is.
bool BeginsWithStrDigit(const std::string &lower) {
    return lower.size() > 3 && lower.compare(0, 3, "str") == 0 && lower[3] >= '0' && lower[3] <= '9';
}

bool IsReserved(const std::string &name, const NameRules &rules) {
    std::string lower = Lower(name);
    if (std::find(rules.reserved.begin(), rules.reserved.end(), lower) != rules.reserved.end())
        return true;
    return rules.reserveStrDigits && BeginsWithStrDigit(lower);
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool AllDifferent(const std::vector<std::string> &names) {
    std::set<std::string> seen;
    for (const std::string &name : names)
        if (!seen.insert(name).second)
            return false;
    return true;
}

} // namespace

std::vector<std::string> SavDictionaryNames(const std::vector<std::string> &names,
                                            const std::vector<std::size_t> &bytes) {
    std::vector<std::string> written;
    std::set<std::string> shortNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string shortName = Upper(std::string_view(names[i]).substr(0, 8));
        if (shortNames.count(shortName))
            shortName = "V" + std::to_string((i + 1) % 100000) + "_A";
        shortNames.insert(shortName);
        written.push_back(shortName);
        if (bytes[i] <= 255)
            continue;
        const std::string stem = shortName.substr(0, 5);
        const std::size_t segments = (bytes[i] + 251) / 252;
        for (std::size_t segment = 1; segment < segments; ++segment) {
            const std::size_t letter = segment % 36;
            written.push_back(stem + static_cast<char>(letter < 10 ? '0' + letter : 'A' + (letter - 10)));
        }
    }
    return written;
}

std::string ContinuationName(std::size_t number, char letter) {
    std::string digits = std::to_string(number);
    return letter + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

char ContinuationLetter(const std::vector<std::string> &names, std::size_t continuations,
                        const std::vector<std::size_t> &bytes) {
    std::set<std::string> taken;
    for (const std::string &name : names)
        taken.insert(Lower(name));
    auto fits = [&](char letter) {
        std::vector<std::string> all = names;
        std::vector<std::size_t> widths = bytes;
        for (std::size_t number = 1; number <= continuations; ++number) {
            all.push_back(ContinuationName(number, letter));
            if (taken.count(all.back()))
                return false;
            if (!bytes.empty())
                widths.push_back(bytes[std::min(names.size() + number - 1, bytes.size() - 1)]);
        }
        return bytes.empty() || AllDifferent(SavDictionaryNames(all, widths));
    };
    if (fits('n'))
        return 'n';
    for (char letter : std::string("cabdefghijklmopqrstuvwxyz"))
        if (fits(letter))
            return letter;
    return 'n'; // not reached: the names of five columns rule out fewer letters
}

std::string KeyVariableName(std::string_view header, const NameRules &rules,
                            const std::vector<std::size_t> &bytes) {
    std::string name;
    for (char c : header) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80)
            continue; // one "_" for a character of several bytes
        name += IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' ? c : '_';
    }
    if (name.empty() || !IsAsciiLetter(name[0]))
        name.insert(0, "v");
    name.resize(std::min(name.size(), rules.maxLength));
    if (rules.reserveStrDigits && BeginsWithStrDigit(Lower(name)))
        name = ("v" + name).substr(0, rules.maxLength); // a "_" behind would not help
    else if (IsReserved(name, rules))
        name = name.substr(0, rules.maxLength - 1) + "_";
    auto taken = [&](const std::string &candidate) {
        std::string lower = Lower(candidate);
        if (lower == kRecfileName || lower == kTimeName || lower == kFieldName || lower == kNoteName)
            return true;
        return rules.savDictionary && bytes.size() == 5 &&
               !AllDifferent(
                   SavDictionaryNames({kRecfileName, kTimeName, candidate, kFieldName, kNoteName}, bytes));
    };
    std::string unique = name;
    for (int number = 2; taken(unique); ++number) {
        std::string suffix = "_" + std::to_string(number);
        unique = name.substr(0, rules.maxLength - suffix.size()) + suffix;
    }
    return unique;
}

const char *WhyNotNumber(std::string_view value) {
    if (value.empty())
        return "is empty";
    const bool sign = value[0] == '-' || value[0] == '+';
    const std::string_view digits = value.substr(sign ? 1 : 0);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return "is not a whole number";
    // A "+" and a "-0" would not be written again: the number is 5 or 0.
    if (value[0] == '+')
        return "has a plus sign";
    if (sign && digits == "0")
        return "is zero with a sign";
    if (digits[0] == '0' && digits.size() > 1)
        return "has a leading zero";
    if (digits.size() > kMaxNumberDigits)
        return "has more than 15 digits";
    static_assert(kMaxNumberDigits == 15, "the reason names the limit");
    return nullptr;
}

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether "_xHHHH_" starts at `at`: the text an xlsx reader would take for
// an escaped character.
bool StartsXlsxEscape(std::string_view text, std::size_t at) {
    if (text.size() - at < 7 || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
        return false;
    for (std::size_t i = at + 2; i < at + 6; ++i)
        if (!IsHexDigit(text[i]))
            return false;
    return true;
}

// The unit at `at` that a cut must not split, its length in bytes and its
// size under the limit.
struct Unit {
    std::size_t bytes;
    std::size_t size;
};

Unit UnitAt(std::string_view text, std::size_t at, CellLimit limit) {
    if (limit == CellLimit::XlsxCharacters && StartsXlsxEscape(text, at)) {
        // Written as "_x005F_xHHHH_"; a closing "_" that starts another
        // escape is a unit of its own.
        if (StartsXlsxEscape(text, at + 6))
            return {6, 12};
        return {7, 13};
    }
    unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t bytes = 1;
    while (at + bytes < text.size() && (static_cast<unsigned char>(text[at + bytes]) & 0xC0) == 0x80)
        ++bytes;
    if (limit == CellLimit::XlsxCharacters)
        return {bytes, lead >= 0xF0 ? std::size_t{2} : std::size_t{1}}; // a surrogate pair in UTF-16
    return {bytes, bytes};
}

std::size_t MaxCellSize(CellLimit limit) {
    switch (limit) {
    case CellLimit::XlsxCharacters:
        return kXlsxMaxCellCharacters;
    case CellLimit::SavBytes:
        return kSavMaxCellBytes;
    default:
        return static_cast<std::size_t>(-1);
    }
}

} // namespace

std::size_t CellSize(std::string_view utf8, CellLimit limit) {
    if (limit != CellLimit::XlsxCharacters)
        return utf8.size();
    std::size_t size = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        Unit unit = UnitAt(utf8, at, limit);
        size += unit.size;
        at += unit.bytes;
    }
    return size;
}

void SplitNote(std::string_view utf8, CellLimit limit, std::vector<std::string_view> &pieces) {
    pieces.clear();
    const std::size_t max = MaxCellSize(limit);
    // An xlsx unit's size is at most twice its bytes.
    if (limit == CellLimit::None || utf8.size() * 2 <= max || CellSize(utf8, limit) <= max) {
        pieces.push_back(utf8);
        return;
    }
    std::size_t start = 0;
    while (start < utf8.size()) {
        std::size_t at = start;
        std::size_t size = 0;
        // The end of the last unit that is not a blank.
        std::size_t lastNonBlank = start;
        while (at < utf8.size()) {
            Unit unit = UnitAt(utf8, at, limit);
            if (size + unit.size > max)
                break;
            size += unit.size;
            at += unit.bytes;
            if (utf8[at - 1] != ' ')
                lastNonBlank = at;
        }
        std::size_t end = at;
        // A piece before the last ends in a non-blank: its blanks go on to
        // the next piece. A piece of nothing but blanks cannot.
        if (end < utf8.size() && lastNonBlank > start)
            end = lastNonBlank;
        pieces.push_back(utf8.substr(start, end - start));
        start = end;
    }
}

void AppendXlsxEscaped(std::string &out, std::string_view utf8) {
    std::size_t from = 0;
    for (std::size_t at = utf8.find("_x"); at != std::string_view::npos; at = utf8.find("_x", at + 1)) {
        if (!StartsXlsxEscape(utf8, at))
            continue;
        out.append(utf8.substr(from, at - from));
        out += "_x005F";
        from = at; // the "_" itself follows, as the escape's end
    }
    out.append(utf8.substr(from));
}

} // namespace formats
} // namespace quentra
