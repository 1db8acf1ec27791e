// SPDX-License-Identifier: MIT
#include "conversion/formats/output_formats.h"

#include "conversion/formats/table.h"
#include "conversion/formats/table_writers.h"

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

// Quotes one csv field: every field is quoted, a quote inside is doubled.
void AppendCsvField(std::string &out, std::string_view utf8) {
    out += '"';
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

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

struct FormatWriter::State {
    State(OutputFormat f, const CodePage &codePage, OutputWriter &s)
        : format(f), sink(s),
          decoder(codePage, f == OutputFormat::Xlsx ? CellDecoder::Holds::XmlCharactersOnly
                                                    : CellDecoder::Holds::AllButNul),
          buffer(s) {}

    void CsvRow(std::string_view row) {
        RowCells cells = SplitRow(row);
        line.clear();
        for (std::size_t i = 0; i < kColumns; ++i) {
            if (i > 0)
                line += ',';
            decoded.clear();
            decoder.Append(decoded, cells[i]);
            AppendCsvField(line, decoded);
        }
        line += "\r\n";
        buffer.Put(line);
    }

    void TableRow(std::string_view row) {
        for (std::string_view cell : SplitRow(row)) {
            decoder.Append(table.Text(), cell);
            table.EndCell();
        }
    }

    OutputFormat format;
    OutputWriter &sink;
    CellDecoder decoder;
    SinkBuffer buffer;
    RowSplitter splitter;
    Table table;
    std::string outputFileName;
    std::string line;
    std::string decoded;
};

FormatWriter::FormatWriter(OutputFormat format, const CodePage &codePage, OutputWriter &sink)
    : state_(std::make_unique<State>(format, codePage, sink)) {}
FormatWriter::~FormatWriter() = default;

void FormatWriter::Open(const std::string &outputFileName) {
    State &s = *state_;
    s.outputFileName = outputFileName;
    // The text formats stream; the others are written whole once every row
    // is known, so that a table the format cannot take leaves no file.
    if (s.format == OutputFormat::Tsv || s.format == OutputFormat::Csv)
        s.sink.Open(outputFileName);
}

void FormatWriter::Write(std::string_view bytes) {
    State &s = *state_;
    switch (s.format) {
    case OutputFormat::Tsv:
        s.sink.Write(bytes);
        break;
    case OutputFormat::Csv:
        s.splitter.Feed(bytes, [&s](std::string_view row) { s.CsvRow(row); });
        break;
    default:
        s.splitter.Feed(bytes, [&s](std::string_view row) { s.TableRow(row); });
        break;
    }
}

void FormatWriter::Close() {
    State &s = *state_;
    switch (s.format) {
    case OutputFormat::Tsv:
        s.sink.Close();
        return;
    case OutputFormat::Csv:
        s.splitter.Finish([&s](std::string_view row) { s.CsvRow(row); });
        s.buffer.Flush();
        s.sink.Close();
        return;
    default:
        break;
    }
    // The table formats open, write and close the sink themselves.
    s.splitter.Finish([&s](std::string_view row) { s.TableRow(row); });
    auto write = s.format == OutputFormat::Xlsx  ? WriteXlsx
                 : s.format == OutputFormat::Dta ? WriteDta
                                                 : WriteSav;
    write(s.table, s.sink, s.outputFileName);
}

std::size_t FormatWriter::Replaced() const { return state_->decoder.Replaced(); }

const char *FormatWriter::Unholdable() const {
    return state_->format == OutputFormat::Xlsx ? "NUL and control characters" : "NUL";
}

#ifndef QUENTRA_HAVE_XLSXWRITER
void WriteXlsx(const Table &, OutputWriter &, const std::string &) {
    throw FormatFailure("this build cannot write xlsx: it was built without libxlsxwriter");
}
#endif
#ifndef QUENTRA_HAVE_READSTAT
void WriteDta(const Table &, OutputWriter &, const std::string &) {
    throw FormatFailure("this build cannot write dta: it was built without ReadStat");
}
void WriteSav(const Table &, OutputWriter &, const std::string &) {
    throw FormatFailure("this build cannot write sav: it was built without ReadStat");
}
#endif

} // namespace formats
} // namespace quentra
