// SPDX-License-Identifier: MIT
#include "conversion/formats/table.h"

#include <algorithm>
#include <cctype>

namespace quentra {
namespace formats {

RowCells SplitRow(std::string_view row) {
    RowCells cells;
    for (std::size_t i = 0; i + 1 < kColumns; ++i) {
        std::size_t tab = row.find('\t');
        if (tab == std::string_view::npos) {
            cells[i] = row;
            row = std::string_view();
            continue;
        }
        cells[i] = row.substr(0, tab);
        row.remove_prefix(tab + 1);
    }
    cells[kColumns - 1] = row;
    return cells;
}

std::string_view Table::Cell(std::size_t row, std::size_t column) const {
    std::size_t index = row * kColumns + column;
    std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
}

std::size_t Table::MaxBytes(std::size_t column, std::size_t fromRow) const {
    std::size_t longest = 0;
    for (std::size_t row = fromRow; row < RowCount(); ++row)
        longest = std::max(longest, Cell(row, column).size());
    return longest;
}

std::size_t Table::MaxCharacters(std::size_t column, std::size_t fromRow) const {
    std::size_t longest = 0;
    for (std::size_t row = fromRow; row < RowCount(); ++row)
        longest = std::max(longest, CountCharacters(Cell(row, column)));
    return longest;
}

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
            true};
}

NameRules SpssNameRules() {
    return {32, {"all", "and", "by", "eq", "ge", "gt", "le", "lt", "ne", "not", "or", "to", "with"}, false};
}

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

bool IsReserved(const std::string &name, const NameRules &rules) {
    std::string lower = Lower(name);
    if (std::find(rules.reserved.begin(), rules.reserved.end(), lower) != rules.reserved.end())
        return true;
    return rules.reserveStrDigits && lower.size() > 3 && lower.compare(0, 3, "str") == 0 &&
           lower.find_first_not_of("0123456789", 3) == std::string::npos;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

} // namespace

std::array<std::string, kColumns> VariableNames(const std::array<std::string, kColumns> &header,
                                                const NameRules &rules) {
    std::array<std::string, kColumns> names;
    std::vector<std::string> taken;
    for (std::size_t column = 0; column < kColumns; ++column) {
        std::string name;
        for (char c : header[column]) {
            if ((static_cast<unsigned char>(c) & 0xC0) == 0x80)
                continue; // one "_" for a character of several bytes
            name += IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' ? c : '_';
        }
        if (name.empty() || !IsAsciiLetter(name[0]))
            name.insert(0, "v");
        name.resize(std::min(name.size(), rules.maxLength));
        if (IsReserved(name, rules))
            name = name.substr(0, rules.maxLength - 1) + "_";
        std::string unique = name;
        for (int number = 2; std::find(taken.begin(), taken.end(), Lower(unique)) != taken.end(); ++number) {
            std::string suffix = "_" + std::to_string(number);
            unique = name.substr(0, rules.maxLength - suffix.size()) + suffix;
        }
        taken.push_back(Lower(unique));
        names[column] = unique;
    }
    return names;
}

} // namespace formats
} // namespace quentra
