// SPDX-License-Identifier: MIT
#include "conversion/formats/output_formats.h"

#include "conversion/formats/table.h"
#include "conversion/formats/table_writers.h"

#include <algorithm>
#include <array>

namespace quentra {
namespace formats {

namespace {

struct FormatEntry {
    OutputFormat format;
    const char *name;
    const char *extension;
    const char *library;
    bool available;
};

constexpr FormatEntry kFormats[] = {
    {OutputFormat::Tsv, "tsv", ".txt", "", true},
    {OutputFormat::Csv, "csv", ".csv", "", true},
#ifdef QUENTRA_HAVE_XLSXWRITER
    {OutputFormat::Xlsx, "xlsx", ".xlsx", "libxlsxwriter", true},
#else
    {OutputFormat::Xlsx, "xlsx", ".xlsx", "libxlsxwriter", false},
#endif
#ifdef QUENTRA_HAVE_READSTAT
    {OutputFormat::Dta, "dta", ".dta", "ReadStat", true},
    {OutputFormat::Sav, "sav", ".sav", "ReadStat", true},
#else
    {OutputFormat::Dta, "dta", ".dta", "ReadStat", false},
    {OutputFormat::Sav, "sav", ".sav", "ReadStat", false},
#endif
};

const FormatEntry &Entry(OutputFormat format) { return kFormats[static_cast<int>(format)]; }

} // namespace

std::optional<OutputFormat> ParseOutputFormat(std::string_view name) {
    for (const FormatEntry &entry : kFormats)
        if (name == entry.name)
            return entry.format;
    return std::nullopt;
}

const char *FormatName(OutputFormat format) { return Entry(format).name; }
const char *FormatExtension(OutputFormat format) { return Entry(format).extension; }
bool FormatAvailable(OutputFormat format) { return Entry(format).available; }
const char *FormatLibrary(OutputFormat format) { return Entry(format).library; }

FormatReport WriteRows(OutputFormat format, const CodePage &codePage, const Rows &rows, OutputWriter &sink,
                       const std::string &outputFileName) {
    switch (format) {
    case OutputFormat::Csv:
        return WriteCsv(rows, codePage, sink, outputFileName);
    case OutputFormat::Xlsx:
        return WriteXlsx(rows, codePage, sink, outputFileName);
    case OutputFormat::Dta:
        return WriteDta(rows, codePage, sink, outputFileName);
    case OutputFormat::Sav:
        return WriteSav(rows, codePage, sink, outputFileName);
    default:
        throw FormatFailure("tab-delimited text is written as the conversion's bytes, not from its rows");
    }
}

#ifndef QUENTRA_HAVE_XLSXWRITER
FormatReport WriteXlsx(const Rows &, const CodePage &, OutputWriter &, const std::string &) {
    throw FormatFailure("this build cannot write xlsx: it was built without libxlsxwriter");
}
#endif
#ifndef QUENTRA_HAVE_READSTAT
std::unique_ptr<TableMeasure> ReadStatMeasure(OutputFormat, const RowCells &, bool, const CodePage &) {
    return nullptr;
}
FormatReport WriteDta(const Rows &, const CodePage &, OutputWriter &, const std::string &,
                      const TablePlan *) {
    throw FormatFailure("this build cannot write dta: it was built without ReadStat");
}
FormatReport WriteSav(const Rows &, const CodePage &, OutputWriter &, const std::string &,
                      const TablePlan *) {
    throw FormatFailure("this build cannot write sav: it was built without ReadStat");
}
#endif

} // namespace formats
} // namespace quentra
