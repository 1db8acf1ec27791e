// SPDX-License-Identifier: MIT
#include "conversion/formats/write_rows_adapter.h"

#include "conversion/formats/table.h"
#include "conversion/formats/table_writers.h"

namespace quentra {
namespace formats {

namespace {

// Decodes header and rows cell by cell into UTF-8 through one decoder, whose replacement count
// ends up in the report. Csv lines go out while the rows are visited; the other formats gather
// every cell in a table before their writer runs.
void AppendCsvField(std::string &out, std::string_view utf8) {
    out += '"';
    for (char c : utf8) {
        // A quote inside a field is doubled, so a"b becomes "a""b" and does not end the field
        // early.
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

FormatReport WriteRows(OutputFormat format, const CodePage &codePage, const Rows &rows, OutputWriter &sink,
                       const std::string &outputFileName) {
    // A control character such as 0x01 is replaced for xlsx but kept for the others.
    CellDecoder decoder(codePage, format == OutputFormat::Xlsx ? CellDecoder::Holds::XmlCharactersOnly
                                                               : CellDecoder::Holds::AllButNul);
    FormatReport report;
    if (format == OutputFormat::Csv) {
        sink.Open(outputFileName);
        SinkBuffer buffer(sink);
        std::string line, decoded;
        const auto put = [&](const RowCells &cells) {
            line.clear();
            for (std::size_t i = 0; i < kColumns; ++i) {
                if (i > 0)
                    line += ',';
                // Append adds to what is there, so the previous cell's text must go first.
                decoded.clear();
                decoder.Append(decoded, cells[i]);
                AppendCsvField(line, decoded);
            }
            line += "\r\n";
            buffer.Put(line);
        };
        put(rows.Header());
        rows.ForEach(put, true);
        // Lines still buffered must reach the sink before it closes.
        buffer.Flush();
        sink.Close();
        report.replaced = decoder.Replaced();
        return report;
    }
    Table table;
    const auto add = [&](const RowCells &cells) {
        for (std::string_view cell : cells) {
            // Decoded straight into the table's text, so EndCell must follow each cell, even an
            // empty one.
            decoder.Append(table.Text(), cell);
            table.EndCell();
        }
    };
    add(rows.Header());
    rows.ForEach(add, true);
    report.replaced = decoder.Replaced();
    auto write = format == OutputFormat::Xlsx ? WriteXlsx : format == OutputFormat::Dta ? WriteDta : WriteSav;
    write(table, sink, outputFileName);
    return report;
}

} // namespace formats
} // namespace quentra
