// SPDX-License-Identifier: MIT
// An Excel workbook through libxlsxwriter: one sheet, the header row
// frozen, every cell a text cell in a column formatted as text, so that no
// reader turns a cell into a number, a date or a formula; only a record or
// key column of plain numbers is written as numbers.

#include "conversion/formats/output_formats.h"
#include "conversion/formats/table_writers.h"
#include "conversion/formats/xlsx_options.h"
#include "conversion/platform/allocation_probe.h"
#include "conversion/platform/input_file.h"
#include "conversion/platform/spool_file.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>

namespace quentra {
namespace formats {

namespace {

constexpr std::size_t kMaxRows = 1048576;
constexpr std::size_t kMaxColumns = 16384;
// Column widths, in characters: wide enough for the longest cell, within
// reason for the notes.
constexpr double kMinWidth = 8;
constexpr double kMaxWidth = 80;

// libxlsxwriter (1.1.4) leaves most of its allocations unchecked, and a
// failed one is a write through a null pointer: under a memory limit a long
// note crashed it. Its allocations per call, each probed before the call
// (allocation_probe.h), so that a shortage ends the file with "Out of
// memory." and the old output kept:
// - worksheet_write_string() copies the text into a buffer of seven bytes
//   for each of its bytes (room for an _xHHHH_ escape of each), kept with
//   the cell until its row is written;
// - the first write to a row writes the row before it, each text cell
//   through a buffer of five bytes for each byte of its stored copy (room
//   for "&amp;"), one cell at a time, and the stored copy is at most seven
//   times the text;
// - workbook_close() writes the last row so, then the package: zlib's
//   state, the zip's and stdio's buffers, a few small files.
constexpr std::size_t kCopyFactor = 7;
constexpr std::size_t kRowWriteFactor = 5 * kCopyFactor;
constexpr std::size_t kPackageBytes = std::size_t{4} << 20;
// Beyond those, per call: a cell, a row, a column's record, a format
// (each some dozens of bytes).
constexpr std::size_t kCallHeadroom = std::size_t{64} << 10;

// How much a call into the library takes at most, from the length of the
// text it is given and the longest text of the row it writes out first.
class XlsxAllocations {
  public:
    // Before a call that starts a workbook, a sheet or a format.
    void BeforeSmallCall() const { platform::ProbeAllocation(0, kCallHeadroom); }
    // Before a cell of `bytes` in row `row`.
    void BeforeCell(lxw_row_t row, std::size_t bytes) {
        if (row != row_) {
            previousLongest_ = longest_;
            longest_ = 0;
            row_ = row;
            pendingRowWrite_ = true;
        }
        std::size_t need = kCopyFactor * bytes + 1;
        if (pendingRowWrite_)
            need += kRowWriteFactor * previousLongest_ + 1;
        platform::ProbeAllocation(need, kCallHeadroom);
        pendingRowWrite_ = false;
        longest_ = std::max(longest_, bytes);
    }
    // Before workbook_close().
    void BeforeClose() const { platform::ProbeAllocation(kRowWriteFactor * longest_ + 1 + kPackageBytes); }

  private:
    lxw_row_t row_ = 0;
    std::size_t longest_ = 0;         // the longest text of the row being written
    std::size_t previousLongest_ = 0; // of the row before, which the next row's first cell writes
    bool pendingRowWrite_ = false;
};

// A workbook that is not closed (a failure, memory running out) is freed
// without being written.
struct WorkbookDeleter {
    void operator()(lxw_workbook *workbook) const { lxw_workbook_free(workbook); }
};

void Check(lxw_error error) {
    if (error != LXW_NO_ERROR)
        throw FormatFailure(std::string("libxlsxwriter could not write the workbook: ") +
                            lxw_strerror(error));
}

// Writes the rows into a workbook in `file`; `last` as for Rows::ForEach.
void WriteWorkbook(const Rows &rows, const TablePlan &plan, const XlsxScratch &file, RowDecoder &row,
                   bool last, const std::string &outputFileName) {
    // Rows go to disk as they are written, each cell's text inline, so a
    // large conversion does not hold the whole sheet in memory.
    lxw_workbook_options options = file.Options(true);
    lxw_error error = LXW_NO_ERROR;
    lxw_error closed = LXW_NO_ERROR;
    int closeErrno = 0;
    {
        XlsxMessagesHeld held;
        XlsxAllocations allocations;
        platform::ProbeAllocation(0); // the workbook, its sheet list, its formats' table
        std::unique_ptr<lxw_workbook, WorkbookDeleter> workbook(
            workbook_new_opt(file.Path().c_str(), &options));
        if (!workbook)
            throw FormatFailure("libxlsxwriter could not start a workbook");
        // The library's own checked allocations give a null pointer.
        auto made = [](auto *made) {
            if (!made)
                throw std::bad_alloc();
            return made;
        };
        allocations.BeforeSmallCall();
        lxw_worksheet *sheet = made(workbook_add_worksheet(workbook.get(), "notes"));
        allocations.BeforeSmallCall();
        lxw_format *text = made(workbook_add_format(workbook.get()));
        format_set_num_format(text, "@");
        allocations.BeforeSmallCall();
        lxw_format *number = made(workbook_add_format(workbook.get()));
        format_set_num_format(number, "0");
        allocations.BeforeSmallCall();
        lxw_format *header = made(workbook_add_format(workbook.get()));
        format_set_num_format(header, "@");
        format_set_bold(header);
        const std::size_t columns = plan.Columns();
        const lxw_col_t keyColumn = 2;
        for (lxw_col_t column = 0; column < columns && !error; ++column) {
            double longest = static_cast<double>(
                std::max(plan.maxCharacters[column], CountCharacters(plan.Heading(column))));
            allocations.BeforeSmallCall();
            error = worksheet_set_column(sheet, column, column, std::clamp(longest + 2, kMinWidth, kMaxWidth),
                                         column == keyColumn && plan.numericKey ? number : text);
        }
        allocations.BeforeSmallCall();
        worksheet_freeze_panes(sheet, 1, 0);
        std::string cell;
        for (lxw_col_t column = 0; column < columns && !error; ++column) {
            cell.clear();
            AppendXlsxEscaped(cell, plan.Heading(column));
            allocations.BeforeCell(0, cell.size());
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
                        const double key = std::stod(std::string(value));
                        allocations.BeforeCell(at, 0);
                        error = worksheet_write_number(sheet, at, col, key, number);
                        return;
                    }
                    cell.clear();
                    AppendXlsxEscaped(cell, value);
                    allocations.BeforeCell(at, cell.size());
                    error = worksheet_write_string(sheet, at, col, cell.c_str(), text);
                });
                // The continuation cells after a note's last piece are left
                // out, as a reader expects of a cell with nothing in it.
            },
            last);
        if (!error) {
            allocations.BeforeClose();
            errno = 0;
            closed = workbook_close(workbook.release()); // frees the workbook, whatever it returns
            closeErrno = errno;
        }
    }
    Check(error);
    CheckXlsxClose(closed, closeErrno, outputFileName, file);
    file.CheckNothingCut(outputFileName);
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

    // libxlsxwriter writes a named file, in the system's temporary folder,
    // with its own temporary files beside it; it is then copied to the
    // sink, which may be standard output. Where that folder fills up, the
    // workbook is written again in the output's folder (Rows::FallbackFolder),
    // so the rows are kept for a second pass until it is whole.
    std::optional<XlsxScratch> file;
    file.emplace(outputFileName, rows.FallbackFolder(), false);
    std::optional<RowDecoder> row;
    for (;;) {
        const bool again = file->InTemporaryFolder() && !rows.FallbackFolder().empty();
        row.emplace(codePage, holds, CellLimit::XlsxCharacters);
        try {
            WriteWorkbook(rows, plan, *file, *row, !again, outputFileName);
            break;
        } catch (const platform::TemporaryFolderFailure &failure) {
            if (!again || !platform::spool_files::IsFull(failure.ErrorNumber()))
                throw;
        }
        file.reset();
        file.emplace(outputFileName, rows.FallbackFolder(), true);
    }

    platform::InputFile written(file->Path());
    sink.Open(outputFileName);
    std::string buffer(std::size_t{1} << 20, '\0');
    while (std::size_t n = written.Read(&buffer[0], buffer.size()))
        sink.Write(std::string_view(buffer.data(), n));
    written.Close();
    sink.Close();
    std::vector<std::string> headings;
    for (std::size_t column = 0; column < plan.Columns(); ++column)
        headings.push_back(plan.Heading(column));
    return PlanReport(plan, *row, std::move(headings));
}

} // namespace formats
} // namespace quentra
