// SPDX-License-Identifier: MIT
// The pieces the table formats share: splitting the tab-delimited output
// into rows and cells, decoding cells, and variable names.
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

// Cuts a row at its first four TABs; a TAB after them stays in the fifth
// cell. A row with fewer TABs leaves its last cells empty.
RowCells SplitRow(std::string_view row);

// Gathers the output's bytes, which arrive in pieces, into rows: a row ends
// at CR LF, and no row holds a CR or an LF of its own.
class RowSplitter {
  public:
    // Calls onRow(std::string_view) for every row that the piece completes.
    template <typename OnRow> void Feed(std::string_view bytes, OnRow onRow);
    // The bytes after the last line end, if any, as a last row.
    template <typename OnRow> void Finish(OnRow onRow);

  private:
    std::string pending_;
};

// Decodes cells into UTF-8 through a code page; a character the format
// cannot hold is written as U+FFFD and counted.
class CellDecoder {
  public:
    enum class Holds {
        AllButNul,         // everything but NUL (csv, Stata, SPSS)
        XmlCharactersOnly, // no NUL and no control character but TAB, LF and CR (xlsx)
    };
    CellDecoder(const CodePage &codePage, Holds holds);
    void Append(std::string &out, std::string_view bytes);
    std::size_t Replaced() const { return replaced_; }

  private:
    std::array<std::string, 256> utf8_;
    std::array<bool, 256> replaces_{};
    std::size_t replaced_ = 0;
};

// Rows of five UTF-8 cells in one piece of memory: a large conversion
// holds one string and one offset per cell, not one allocation per cell.
class Table {
  public:
    // Appends the next cell: its text goes onto Text(), then EndCell().
    std::string &Text() { return text_; }
    void EndCell() { ends_.push_back(text_.size()); }

    std::size_t RowCount() const { return ends_.size() / kColumns; }
    std::string_view Cell(std::size_t row, std::size_t column) const;
    // The longest cell of a column from `fromRow` on, in bytes and in
    // characters.
    std::size_t MaxBytes(std::size_t column, std::size_t fromRow = 0) const;
    std::size_t MaxCharacters(std::size_t column, std::size_t fromRow = 0) const;

  private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

// How a format names its variables.
struct NameRules {
    std::size_t maxLength;
    std::vector<std::string> reserved; // compared without regard to letter case
    bool reserveStrDigits;             // Stata's type names "str1", "str2045"...
};
NameRules StataNameRules();
NameRules SpssNameRules();

// Variable names from the header row: letters, digits and "_" kept, any
// other character "_", a name that does not start with a letter gets a
// "v" ahead, reserved words a "_" behind, and a name already taken (in any
// letter case) a number behind.
std::array<std::string, kColumns> VariableNames(const std::array<std::string, kColumns> &header,
                                                const NameRules &rules);

// Characters (not bytes) of a UTF-8 text.
std::size_t CountCharacters(std::string_view utf8);
// The longest start of a UTF-8 text with at most `characters` characters.
std::string_view FirstCharacters(std::string_view utf8, std::size_t characters);

template <typename OnRow> void RowSplitter::Feed(std::string_view bytes, OnRow onRow) {
    std::size_t start = 0;
    for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n', start)) {
        std::string_view piece = bytes.substr(start, lf - start);
        start = lf + 1;
        if (!pending_.empty()) {
            pending_ += piece;
            piece = pending_;
        }
        if (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        onRow(piece);
        pending_.clear();
    }
    pending_ += bytes.substr(start);
}

template <typename OnRow> void RowSplitter::Finish(OnRow onRow) {
    if (!pending_.empty()) {
        std::string_view row = pending_;
        if (row.back() == '\r')
            row.remove_suffix(1);
        onRow(row);
        pending_.clear();
    }
}

} // namespace formats
} // namespace quentra
