// SPDX-License-Identifier: MIT
// An Excel workbook through libxlsxwriter: one sheet, the header row
// frozen, every cell a text cell in a column formatted as text, so that no
// reader turns a cell into a number, a date or a formula; only a record or
// key column of plain numbers is written as numbers.

#include "conversion/formats/output_formats.h"
#include "conversion/formats/table_writers.h"
#include "conversion/platform.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace quentra {
namespace formats {

namespace {

constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;
// Column widths, in characters: wide enough for the longest cell, within
// reason for the notes.
constexpr double kMinWidth = 8;
constexpr double kMaxWidth = 80;

// libxlsxwriter writes to a named file; it is written in the temporary
// folder and then copied to the sink, which may be standard output.
class TemporaryFile {
  public:
    TemporaryFile() {
        const char *folder = std::getenv("TMPDIR");
        path_ = std::string(folder && *folder ? folder : "/tmp") + "/quentra-XXXXXX.xlsx";
        int fd = mkstemps(&path_[0], 5);
        if (fd < 0)
            throw IoFailure(errno, platform::FailureText(errno, path_));
        close(fd);
    }
    ~TemporaryFile() { std::remove(path_.c_str()); }
    const std::string &Path() const { return path_; }

  private:
    std::string path_;
};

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

    TemporaryFile file;
    // Rows go to disk as they are written, each cell's text inline, so a
    // large conversion does not hold the whole sheet in memory.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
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
    lxw_error error = LXW_NO_ERROR;
    for (lxw_col_t column = 0; column < columns && !error; ++column) {
        double longest =
            static_cast<double>(std::max(plan.maxCharacters[column], CountCharacters(plan.Heading(column))));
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
    RowDecoder row(codePage, holds, CellLimit::XlsxCharacters);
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
    lxw_error closed = workbook_close(workbook);
    Check(error);
    Check(closed);

    platform::InputFile written(file.Path());
    sink.Open(outputFileName);
    std::string buffer(std::size_t{1} << 20, '\0');
    while (std::size_t n = written.Read(&buffer[0], buffer.size()))
        sink.Write(std::string_view(buffer.data(), n));
    written.Close();
    sink.Close();
    FormatReport report;
    report.replaced = plan.headerReplaced + row.Replaced();
    report.continuedNotes = plan.continuedNotes;
    return report;
}

} // namespace formats
} // namespace quentra
