// SPDX-License-Identifier: MIT
#include "conversion/formats/csv_writer.h"

#include "conversion/formats/table_writers.h"

#include <cstring>
#include <string>
#include <vector>

namespace quentra {
namespace formats {

CsvWriter::CsvWriter(const CodePage &codePage, OutputWriter &sink)
    : sink_(sink), decoder_(codePage, CellDecoder::Holds::AllButNul, '"'), buffer_(sink) {}

namespace {

constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// A row up to this size is written in one piece of the buffer.
constexpr std::size_t kWholeRowBytes = std::size_t{1} << 16;

} // namespace

void CsvWriter::Open(const std::string &outputFileName) {
    sink_.Open(outputFileName);
    // A byte-order mark first, as Excel's own "CSV UTF-8" and readr's
    // write_excel_csv write it: without one, a spreadsheet opening the file
    // by a double-click reads it in the ANSI code page.
    buffer_.Put(kUtf8ByteOrderMark);
}

void CsvWriter::Row(const RowCells &cells) {
    std::size_t bytes = 0;
    for (std::string_view cell : cells)
        bytes += cell.size();
    if (bytes <= kWholeRowBytes && decoder_.WritesInPlace()) {
        // Quotes and commas around the five fields, and CR LF.
        char *out = buffer_.Room(decoder_.MaxBytes(bytes) + 3 * kColumns + 2);
        for (std::size_t i = 0; i < kColumns; ++i) {
            if (i > 0)
                *out++ = ',';
            *out++ = '"';
            out = decoder_.Write(out, cells[i]);
            *out++ = '"';
        }
        *out++ = '\r';
        *out++ = '\n';
        buffer_.Used(out);
        return;
    }
    for (std::size_t i = 0; i < kColumns; ++i) {
        const std::string_view cell = cells[i];
        std::size_t at = 0;
        // A long note a slice at a time.
        do {
            const std::size_t end = SliceEnd(cell, at);
            const std::string_view slice = cell.substr(at, end - at);
            // Room for the separator before the field, its opening quote,
            // the slice, the closing quote and a line end.
            char *out = buffer_.Room(decoder_.MaxBytes(slice.size()) + 5);
            if (at == 0) {
                if (i > 0)
                    *out++ = ',';
                *out++ = '"';
            }
            if (decoder_.WritesInPlace()) {
                out = decoder_.Write(out, slice);
            } else {
                buffer_.Used(out);
                decoded_.clear();
                decoder_.Append(decoded_, slice);
                out = buffer_.Room(decoded_.size() + 3);
                std::memcpy(out, decoded_.data(), decoded_.size());
                out += decoded_.size();
            }
            if (end == cell.size()) {
                *out++ = '"';
                if (i + 1 == kColumns) {
                    *out++ = '\r';
                    *out++ = '\n';
                }
            }
            buffer_.Used(out);
            at = end;
        } while (at < cell.size());
    }
}

FormatReport CsvWriter::Close() {
    buffer_.Flush();
    sink_.Close();
    FormatReport report;
    report.replaced = decoder_.Replaced();
    report.undefined = decoder_.Undefined();
    report.firstUndefined = decoder_.FirstUndefined();
    report.replacedExample = decoder_.ReplacedExample();
    report.undefinedExample = decoder_.UndefinedExample();
    return report;
}

FormatReport WriteCsv(const Rows &rows, const CodePage &codePage, OutputWriter &sink,
                      const std::string &outputFileName) {
    CsvWriter csv(codePage, sink);
    csv.Open(outputFileName);
    // The header's names for the report, by a decoder of their own: the
    // header's characters are counted once, as it is written.
    std::vector<std::string> columns;
    CellDecoder names(codePage, CellDecoder::Holds::AllButNul);
    for (std::string_view cell : rows.Header()) {
        columns.emplace_back();
        names.Append(columns.back(), cell);
    }
    csv.Row(rows.Header());
    rows.ForEach([&](const RowCells &cells) { csv.Row(cells); }, true);
    FormatReport report = csv.Close();
    report.columns = std::move(columns);
    return report;
}

} // namespace formats
} // namespace quentra
