// SPDX-License-Identifier: MIT
// The formats the converter writes: the tab-delimited text of a run as it
// is, or its rows and five columns as a table for a statistics package or
// a spreadsheet, in Unicode.
#pragma once

#include "conversion/formats/output_writer.h"
#include "conversion/formats/rows.h"
#include "conversion/formats/text.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quentra {
namespace formats {

enum class OutputFormat { Tsv, Csv, Xlsx, Dta, Sav };

// "tsv", "csv", "xlsx", "dta", "sav"; nothing for any other name.
std::optional<OutputFormat> ParseOutputFormat(std::string_view name);
const char *FormatName(OutputFormat format);
// What the default output name appends to the notes file's: ".txt"...
const char *FormatExtension(OutputFormat format);
// False when this build was made without the library that writes it.
bool FormatAvailable(OutputFormat format);
// The library a format needs ("libxlsxwriter", "ReadStat"); empty for the
// two text formats, which every build writes.
const char *FormatLibrary(OutputFormat format);

// A table that its format cannot take (too many rows, a note too long);
// nothing has been written.
class FormatFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What writing a table format found: characters written as U+FFFD, bytes
// that the code page does not define or that start no valid sequence
// (each written as the code point of its value: Windows-1252's 0x81 as
// U+0081, a lone lead byte, a byte of invalid UTF-8), and notes that
// continue in further note columns.
struct FormatReport {
    std::size_t replaced = 0;
    std::size_t undefined = 0;
    // The value of the first of those bytes in the notes file, -1 for none.
    int firstUndefined = -1;
    std::size_t continuedNotes = 0;
    // The name of the code page the notes were read in.
    std::string codePage;
    // The code page the notes were read in, where it was the default one
    // (not named by the user) and decoded a byte above 127; else empty.
    std::string defaultCodePage;
    // An example of each, for a reader that wants to see one: the start
    // (ExampleText) of the first cell, as written, in which a character
    // was replaced or an undefined byte met; the first continued note's
    // row (from 1) and start; the first cell holding a byte above 127,
    // decoded, and how many such bytes there were.
    std::string replacedExample;
    std::string undefinedExample;
    std::size_t continuedRow = 0;
    std::string continuedExample;
    std::size_t bytesAbove127 = 0;
    std::string above127Example;
    // The output's column names, in UTF-8: the header row's texts (with
    // the continuation columns' headings in xlsx), the variable names in
    // dta and sav.
    std::vector<std::string> columns;
    // The record or key column was written as numbers.
    bool numericKey = false;
    // Else, in a format with numbers (xlsx, dta, sav): whether records are
    // identified by number, the first value that is no number, as written
    // (decoded), and why not (formats::WhyNotNumber); a null reason in csv
    // and for a numeric column.
    bool recordMode = true;
    std::string textKeyValue;
    const char *textKeyReason = nullptr;
};

// Writes csv, xlsx, dta or sav (never tsv: tab-delimited text is the run's
// byte copy) from the rows and their columns, decoded from `codePage`; a
// character that the format cannot hold becomes U+FFFD and is counted.
// `sink` is opened on outputFileName by the writer. A note longer than one
// cell of the format holds continues in further note columns. Throws
// FormatFailure (nothing written) or IoFailure.
FormatReport WriteRows(OutputFormat format, const CodePage &codePage, const Rows &rows, OutputWriter &sink,
                       const std::string &outputFileName);

} // namespace formats
} // namespace quentra
