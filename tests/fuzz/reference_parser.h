// SPDX-License-Identifier: MIT
// The conversion written out plainly from the rules of notes files, with
// nothing but std::string::find: no landmarks, no chunks, no threads. The
// fuzzers hold the library's output and its rows' columns against it, so a
// shortcut in the fast search or the parser that errs the same way in every
// chunking still shows.
#pragma once

#include "window/conversion_run.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace quentra::test::reference {

// A row's five columns: recfile, time, record number or key value, field,
// note.
using Columns = std::array<std::string, 5>;

inline const std::size_t npos = std::string::npos;

inline std::string Before(const std::string &text, const std::string &what) {
    std::size_t at = text.find(what);
    return at == npos ? std::string() : text.substr(0, at);
}

inline std::string Trim(const std::string &text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32)
        ++i;
    return text.substr(i);
}

// The run of characters strictly between the first "(" and the first " =".
inline std::string Label(const std::string &text) {
    std::size_t open = text.find('(');
    std::size_t equals = text.find(" =");
    if (open == npos || equals == npos || equals <= open + 1)
        return std::string();
    return text.substr(open + 1, equals - open - 1);
}

struct Parser {
    std::string recFile;
    std::string label;
    std::string marker;
    Columns header;
    std::vector<Columns> rows;
    // The note cell of each row in the table formats: the entry line's note
    // without "; ", then each continuation line after an LF (none ahead of
    // the first when the note is still empty).
    std::vector<std::string> tableNotes;

    // A row's columns as the table formats take them.
    Columns TableRow(std::size_t i) const {
        Columns row = rows[i];
        row[4] = tableNotes[i];
        return row;
    }

    bool RecordMode() const { return label == "Record:"; }

    bool Line(const std::string &line) {
        if (marker.empty()) {
            if (line.find("  Field: ") == npos)
                return false;
            std::string h = Before(line, "  Field: ");
            std::size_t open = h.find('(');
            if (open == npos) {
                label = "Record:";
            } else if (open + 1 < h.size() && h[open + 1] >= '0' && h[open + 1] <= '9') {
                std::string left = h.substr(open + 1);
                label = left.find('(') == npos ? "Record:" : Label(left);
            } else {
                label = Label(h);
            }
            marker = label == "Record:" ? "  Field: " : " (" + label + " =";
            header = {"recfile", "time", RecordMode() ? std::string("record") : label, "field", "note"};
        }
        const bool recordMode = RecordMode();
        if (line.find(marker) == npos) {
            // A line without the marker continues the note before it.
            if (!rows.empty()) {
                rows.back()[4] += line;
                tableNotes.back() += (tableNotes.back().empty() ? "" : "\n") + line;
            }
            return true;
        }
        Columns row;
        row[0] = recFile;
        row[1] = Before(line, " Record");
        std::string rest;
        const std::size_t field = line.find("  Field: ");
        if (!recordMode) {
            // The key runs to the last ")" ahead of the rest's first
            // "  Field: ", or else to its first ")".
            rest = Trim(line.substr(line.find(marker) + marker.size()));
            const std::size_t restField = rest.find("  Field: ");
            const std::size_t close = restField == npos ? npos : rest.rfind(')', restField);
            row[2] = close != npos && close < restField ? rest.substr(0, close) : Before(rest, ")");
        } else if (Before(line, "  Field: ").find('(') != npos) {
            rest = Trim(line.substr(line.find('(') + 1));
            row[2] = Before(rest, ")");
        } else if (line.find(" Record") != npos && line.find(" Record") + 7 <= field) {
            // (No record number where " Record" is missing or not wholly
            // ahead of "  Field: ".)
            rest = line.substr(std::min(line.size(), line.find(" Record") + 8));
            row[2] = Before(rest, " ");
        } else {
            rest = line;
        }
        std::string afterMarker;
        if (rest.find("  Field: ") != npos) {
            afterMarker = rest.substr(rest.find("  Field: ") + 9);
        } else if (field != npos) {
            afterMarker = line.substr(field + 9);
        } else {
            // A key-field entry without "  Field: ": no field; what follows
            // the key value's ")" is the whole note.
            std::size_t close = rest.find(')');
            std::string note = Trim(close == npos ? rest : rest.substr(close + 1));
            row[4] = note.empty() ? "" : note + "; ";
            rows.push_back(row);
            tableNotes.push_back(note);
            return true;
        }
        std::size_t blank = afterMarker.find(' ');
        row[3] = afterMarker.substr(0, blank); // no blank: the field runs to the end
        std::string tableNote;
        if (blank != npos) {
            std::string note = Trim(afterMarker.substr(blank));
            if (!note.empty()) {
                tableNote = note.substr(std::min<std::size_t>(2, note.size()));
                row[4] = tableNote + "; ";
            }
        }
        rows.push_back(row);
        tableNotes.push_back(tableNote);
        return true;
    }
};

// Parses `notes`: the run's end and, when it converted, the header and the
// rows in `parser`.
inline quentra::RunEnd Parse(const std::string &notes, Parser &parser) {
    std::size_t at = 0;
    auto atEnd = [&] { return at >= notes.size() || notes[at] == '\x1A'; };
    auto readLine = [&] {
        std::size_t lf = notes.find('\n', at);
        std::string line = notes.substr(at, lf == npos ? npos : lf - at);
        at = lf == npos ? notes.size() : lf + 1;
        std::string withoutCr;
        for (char c : line)
            if (c != '\r')
                withoutCr += c;
        return withoutCr;
    };
    std::string first = atEnd() ? std::string() : readLine();
    if (first.compare(0, 21, "Data entry notes for ") != 0 || first.size() < 21)
        return quentra::RunEnd::NotNotesFile;
    parser.recFile = first.substr(21);
    readLine();
    while (!atEnd()) {
        std::string line = readLine();
        if (!line.empty() && !parser.Line(line))
            return quentra::RunEnd::NotNotesFile;
    }
    if (parser.rows.empty())
        return quentra::RunEnd::NoEntries;
    return quentra::RunEnd::Converted;
}

// A row as tab-delimited text: its columns joined by TABs, ended by CR LF.
inline std::string TextRow(const Columns &columns) {
    std::string row;
    for (std::size_t i = 0; i < columns.size(); ++i)
        row += (i ? "\t" : "") + columns[i];
    return row + "\r\n";
}

// The run's end and, when it converted, the tab-delimited output.
inline quentra::RunEnd Convert(const std::string &notes, std::string &output) {
    Parser parser;
    quentra::RunEnd end = Parse(notes, parser);
    if (end != quentra::RunEnd::Converted)
        return end;
    output += TextRow(parser.header);
    for (const Columns &row : parser.rows)
        output += TextRow(row);
    return end;
}

} // namespace quentra::test::reference
