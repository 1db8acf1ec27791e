// SPDX-License-Identifier: MIT
// An Excel workbook through libxlsxwriter: one sheet, the header row
// frozen, every cell a text cell (a shared string in a column formatted as
// text), so that no reader turns a cell into a number, a date or a formula.

#include "conversion/formats/output_formats.h"
#include "conversion/formats/table_writers.h"
#include "conversion/platform.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>

namespace quentra {
namespace formats {

namespace {

constexpr std::size_t kMaxRows = 1048576;
// Column widths, in characters: wide enough for the longest cell, within
// reason for the notes.
constexpr double kMinWidth = 8;
constexpr double kMaxWidth = 80;

// libxlsxwriter writes to a named file; it is written in the temporary
// folder and then copied to the sink, which may be standard output.
class TemporaryFile {
  public:
    TemporaryFile() : path_(platform::CreateTemporaryFile(".xlsx")) {}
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

void WriteXlsx(const Table &table, OutputWriter &sink, const std::string &outputFileName) {
    if (table.RowCount() > kMaxRows)
        throw FormatFailure(std::to_string(table.RowCount()) + " rows are more than the " +
                            std::to_string(kMaxRows) + " an xlsx sheet holds");
    std::array<double, kColumns> widths;
    for (std::size_t column = 0; column < kColumns; ++column) {
        std::size_t longest = table.MaxCharacters(column);
        if (longest > kXlsxMaxCellCharacters)
            throw FormatFailure("a cell of " + std::to_string(longest) + " characters in column " +
                                std::to_string(column + 1) + " is longer than the " +
                                std::to_string(kXlsxMaxCellCharacters) + " an xlsx cell holds");
        widths[column] = std::clamp(static_cast<double>(longest) + 2, kMinWidth, kMaxWidth);
    }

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
    lxw_format *header = workbook_add_format(workbook);
    format_set_num_format(header, "@");
    format_set_bold(header);
    lxw_error error = LXW_NO_ERROR;
    for (lxw_col_t column = 0; column < kColumns && !error; ++column)
        error = worksheet_set_column(sheet, column, column, widths[column], text);
    worksheet_freeze_panes(sheet, 1, 0);
    std::string cell;
    for (std::size_t row = 0; row < table.RowCount() && !error; ++row) {
        for (lxw_col_t column = 0; column < kColumns && !error; ++column) {
            cell.assign(table.Cell(row, column));
            error = worksheet_write_string(sheet, static_cast<lxw_row_t>(row), column, cell.c_str(),
                                           row == 0 ? header : text);
        }
    }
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
}

} // namespace formats
} // namespace quentra
