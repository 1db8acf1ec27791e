// SPDX-License-Identifier: MIT
#include "conversion/formats/table_writers.h"

#include <string>

namespace quentra {
namespace formats {

namespace {

constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// A csv field's text inside its quotes: a quote is doubled. Every field is
// quoted.
void AppendCsvQuoted(std::string &out, std::string_view utf8) {
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
}

} // namespace

FormatReport WriteCsv(const Rows &rows, const CodePage &codePage, OutputWriter &sink,
                      const std::string &outputFileName) {
    RowDecoder decoder(codePage, CellDecoder::Holds::AllButNul, CellLimit::None);
    SinkBuffer buffer(sink);
    std::string quoted;
    auto put = [&](const RowCells &cells) {
        for (std::size_t i = 0; i < kColumns; ++i) {
            buffer.Put(i == 0 ? "\"" : ",\"");
            decoder.Slices(cells[i], [&](std::string_view text) {
                quoted.clear();
                AppendCsvQuoted(quoted, text);
                buffer.Put(quoted);
            });
            buffer.Put("\"");
        }
        buffer.Put("\r\n");
    };
    sink.Open(outputFileName);
    // A byte-order mark first, as Excel's own "CSV UTF-8" and readr's
    // write_excel_csv write it: without one, a spreadsheet opening the file
    // by a double-click reads it in the ANSI code page.
    buffer.Put(kUtf8ByteOrderMark);
    // The header's names for the report, by a decoder of their own: the
    // header's characters are counted once, as it is written.
    std::vector<std::string> columns;
    CellDecoder names(codePage, CellDecoder::Holds::AllButNul);
    for (std::string_view cell : rows.Header()) {
        columns.emplace_back();
        names.Append(columns.back(), cell);
    }
    put(rows.Header());
    rows.ForEach(put, true);
    buffer.Flush();
    sink.Close();
    FormatReport report;
    report.replaced = decoder.Replaced();
    report.undefined = decoder.Undefined();
    report.replacedExample = decoder.Decoder().ReplacedExample();
    report.undefinedExample = decoder.Decoder().UndefinedExample();
    report.columns = std::move(columns);
    return report;
}

} // namespace formats
} // namespace quentra
