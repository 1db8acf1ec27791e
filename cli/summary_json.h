// SPDX-License-Identifier: MIT
// The summary as JSON (--summary=json): one object, one line, per notes
// file converted or not, and one for a table of several notes files; the
// fields are those of docs/summary.schema.json.
#pragma once

#include "conversion/conversion.h"
#include "conversion/formats/output_formats.h"
#include "conversion/formats/text.h"

#include <string>
#include <string_view>
#include <vector>

namespace quentra::cli {

// A JSON string holding `text`: UTF-8 kept, quotes, backslashes and the
// control characters (C0, DEL and C1) escaped; a byte that is not part of
// valid UTF-8 (a file name's) is written as the character of the same
// number, \u00XX, as the table formats write a byte they cannot decode.
std::string JsonString(std::string_view text);

// What one object tells.
struct SummaryRecord {
    std::string kind;                    // "notes_file" or "table"
    std::string notesFile;               // as named; "-" for standard input
    std::vector<std::string> notesFiles; // a table's, in order
    std::string output;                  // "-" for standard output
    std::string table;                   // a notes file's, where it went into a table with others
    formats::OutputFormat format = formats::OutputFormat::Tsv;
    int status = 0;                                // the exit status this file alone would give
    std::string failure;                           // the failure or stop, when not converted
    std::string failureFile;                       // the file it concerns
    const SummaryFacts *facts = nullptr;           // when converted
    const formats::FormatReport *report = nullptr; // when converted (and written)
    const formats::CodePage *codePage = nullptr;   // the texts of the notes file are read in
    bool codePageNamed = false;                    // named by -e, not the default
    bool numericRange = false;                     // the table's column is numeric (a notes file of a table)
    std::vector<std::string> dataFiles;            // a table's, each once, in order
};

// The object, without a line end.
std::string SummaryJson(const SummaryRecord &record);

} // namespace quentra::cli
