// SPDX-License-Identifier: MIT
// An Excel workbook through libxlsxwriter: one sheet, the header row
// frozen, every cell a text cell in a column formatted as text, so that no
// reader turns a cell into a number, a date or a formula; only a record or
// key column of plain numbers is written as numbers.

#include "conversion/formats/output_formats.h"
#include "conversion/formats/table_writers.h"
#include "conversion/formats/xlsx_options.h"
#include "conversion/platform/input_file.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>

namespace quentra {
namespace formats {

namespace {

constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;
// Column widths, in characters: wide enough for the longest cell, within
// reason for the notes.
constexpr double kMinWidth = 8;
constexpr double kMaxWidth = 80;

void Check(lxw_error error) {
    if (error != LXW_NO_ERROR)
        throw FormatFailure(std::string("libxlsxwriter could not write the workbook: ") +
                            lxw_strerror(error));
}

} // namespace

FormatReport WriteXlsx(const Rows &rows, const CodePage &codePage, OutputWriter &sink,
                       const std::string &outputFileName) {
    if (rows.Count() + 1 > kMaxRows)
        throw FormatFailure(std::to_string(rows.Count() + 1) + " rows are more than the " +
                            std::to_string(kMaxRows) + " an xlsx sheet holds");
    const CellDecoder::Holds holds = CellDecoder::Holds::XmlCharactersOnly;
    TablePlan plan = MeasureRows(rows, codePage, holds, CellLimit::XlsxCharacters, "xlsx");
    if (plan.Columns() > kMaxColumns)
        throw FormatFailure("a note needs " + std::to_string(plan.Columns()) + " columns, more than the " +
                            std::to_string(kMaxColumns) + " an xlsx sheet holds");

    // libxlsxwriter writes a named file, in the output's folder, with its
    // own temporary files beside it; it is then copied to the sink, which
    // may be standard output.
    XlsxScratch file(outputFileName);
    // Rows go to disk as they are written, each cell's text inline, so a
    // large conversion does not hold the whole sheet in memory.
    lxw_workbook_options options = file.Options(true);
    lxw_error error = LXW_NO_ERROR;
    lxw_error closed = LXW_NO_ERROR;
    int closeErrno = 0;
    RowDecoder row(codePage, holds, CellLimit::XlsxCharacters);
    {
        XlsxMessagesHeld held;
        lxw_workbook *workbook = workbook_new_opt(file.Path().c_str(), &options);
        if (!workbook)
            throw FormatFailure("libxlsxwriter could not start a workbook");
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, "notes");
        lxw_format *text = workbook_add_format(workbook);
        format_set_num_format(text, "@");
        lxw_format *number = workbook_add_format(workbook);
        format_set_num_format(number, "0");
        lxw_format *header = workbook_add_format(workbook);
        format_set_num_format(header, "@");
        format_set_bold(header);
        const std::size_t columns = plan.Columns();
        const lxw_col_t keyColumn = 2;
        for (lxw_col_t column = 0; column < columns && !error; ++column) {
            double longest = static_cast<double>(
                std::max(plan.maxCharacters[column], CountCharacters(plan.Heading(column))));
            error = worksheet_set_column(sheet, column, column, std::clamp(longest + 2, kMinWidth, kMaxWidth),
                                         column == keyColumn && plan.numericKey ? number : text);
        }
        worksheet_freeze_panes(sheet, 1, 0);
        std::string cell;
        for (lxw_col_t column = 0; column < columns && !error; ++column) {
            cell.clear();
            AppendXlsxEscaped(cell, plan.Heading(column));
            error = worksheet_write_string(sheet, 0, column, cell.c_str(), header);
        }
        lxw_row_t at = 0;
        rows.ForEach(
            [&](const RowCells &cells) {
                if (error)
                    return;
                ++at;
                row.Decode(cells, [&](std::size_t column, std::string_view value) {
                    if (error)
                        return;
                    const lxw_col_t col = static_cast<lxw_col_t>(column);
                    if (col == keyColumn && plan.numericKey) {
                        error = worksheet_write_number(sheet, at, col, std::stod(std::string(value)), number);
                        return;
                    }
                    cell.clear();
                    AppendXlsxEscaped(cell, value);
                    error = worksheet_write_string(sheet, at, col, cell.c_str(), text);
                });
                // The continuation cells after a note's last piece are left
                // out, as a reader expects of a cell with nothing in it.
            },
            true);
        errno = 0;
        closed = workbook_close(workbook);
        closeErrno = errno;
    }
    Check(error);
    CheckXlsxClose(closed, closeErrno, outputFileName);
    file.CheckNothingCut(outputFileName);

    platform::InputFile written(file.Path());
    sink.Open(outputFileName);
    std::string buffer(std::size_t{1} << 20, '\0');
    while (std::size_t n = written.Read(&buffer[0], buffer.size()))
        sink.Write(std::string_view(buffer.data(), n));
    written.Close();
    sink.Close();
    std::vector<std::string> headings;
    for (std::size_t column = 0; column < plan.Columns(); ++column)
        headings.push_back(plan.Heading(column));
    return PlanReport(plan, row, std::move(headings));
}

} // namespace formats
} // namespace quentra
