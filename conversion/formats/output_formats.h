// SPDX-License-Identifier: MIT
// The formats the converter writes: the tab-delimited text of a run as it
// is, or its rows and five columns as a table for a statistics package or
// a spreadsheet, in Unicode.
#pragma once

#include "conversion/output_writer.h"
#include "conversion/formats/text.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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

// The output of a run in one format, handed on to `sink`. Tab-delimited
// text passes unchanged. Every other format takes the rows (CR LF between
// them) and splits each at its first four TABs, so that the fifth column
// is all that follows the fourth TAB; the header row gives the variable
// names. Text is decoded in `codePage`; a character that the format cannot
// hold becomes U+FFFD and is counted.
class FormatWriter : public OutputWriter {
  public:
    FormatWriter(OutputFormat format, const CodePage &codePage, OutputWriter &sink);
    ~FormatWriter() override;
    void Open(const std::string &outputFileName) override;
    void Write(std::string_view bytes) override;
    void Close() override;

    // Characters written as U+FFFD.
    std::size_t Replaced() const;
    // A description of the characters this format cannot hold, for the
    // message that reports them.
    const char *Unholdable() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace formats
} // namespace quentra
