// SPDX-License-Identifier: MIT
// Stata (118) and SPSS files through ReadStat: every variable a string in
// UTF-8, named after the header row, with the header's text as its label.

#include "conversion/formats/output_formats.h"
#include "conversion/formats/table_writers.h"

#include <readstat.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace quentra {
namespace formats {

namespace {

// The longest string a Stata 118 str# variable holds; longer notes go into
// a strL variable.
constexpr std::size_t kStataMaxStr = 2045;
// Stata shows at most 80 characters of a variable label.
constexpr std::size_t kMaxLabelCharacters = 80;

struct WriterDeleter {
    void operator()(readstat_writer_t *writer) const { readstat_writer_free(writer); }
};

// Where ReadStat's bytes go. A failure of the sink must not unwind through
// ReadStat's C code: it is kept and thrown again once ReadStat has returned.
struct Output {
    explicit Output(OutputWriter &s) : buffer(s) {}
    SinkBuffer buffer;
    std::exception_ptr failure;
};

ssize_t WriteBytes(const void *data, size_t length, void *context) {
    Output &output = *static_cast<Output *>(context);
    try {
        output.buffer.Put(std::string_view(static_cast<const char *>(data), length));
    } catch (...) {
        output.failure = std::current_exception();
        return -1;
    }
    return static_cast<ssize_t>(length);
}

enum class Kind { Stata, Spss };

void Check(readstat_error_t error, const Output &output, const char *format) {
    if (output.failure)
        std::rethrow_exception(output.failure);
    if (error != READSTAT_OK)
        throw FormatFailure(std::string("ReadStat could not write the ") + format +
                            " file: " + readstat_error_message(error));
}

void WriteWithReadStat(Kind kind, const Table &table, OutputWriter &sink, const std::string &outputFileName) {
    const char *format = kind == Kind::Stata ? "dta" : "sav";
    std::array<std::string, kColumns> header;
    for (std::size_t column = 0; column < kColumns; ++column)
        header[column] = std::string(table.RowCount() > 0 ? table.Cell(0, column) : std::string_view());
    std::array<std::string, kColumns> names =
        VariableNames(header, kind == Kind::Stata ? StataNameRules() : SpssNameRules());

    // Widths first: a cell that the format cannot take stops the writing
    // before the output file is touched.
    std::array<std::size_t, kColumns> widths;
    std::array<bool, kColumns> longStrings{};
    for (std::size_t column = 0; column < kColumns; ++column) {
        std::size_t longest = table.MaxBytes(column, 1);
        if (kind == Kind::Spss && longest > kSavMaxCellBytes)
            throw FormatFailure("a cell of " + std::to_string(longest) + " bytes in column '" +
                                names[column] + "' is longer than the " + std::to_string(kSavMaxCellBytes) +
                                " bytes an SPSS string holds");
        longStrings[column] = kind == Kind::Stata && longest > kStataMaxStr;
        widths[column] = std::max<std::size_t>(longest, 1);
    }

    std::unique_ptr<readstat_writer_t, WriterDeleter> writer(readstat_writer_init());
    Output output(sink);
    readstat_set_data_writer(writer.get(), WriteBytes);
    std::array<readstat_variable_t *, kColumns> variables;
    for (std::size_t column = 0; column < kColumns; ++column) {
        variables[column] =
            readstat_add_variable(writer.get(), names[column].c_str(),
                                  longStrings[column] ? READSTAT_TYPE_STRING_REF : READSTAT_TYPE_STRING,
                                  longStrings[column] ? 0 : widths[column]);
        readstat_variable_set_label(
            variables[column], std::string(FirstCharacters(header[column], kMaxLabelCharacters)).c_str());
    }
    long rows = static_cast<long>(table.RowCount() > 0 ? table.RowCount() - 1 : 0);
    // The file's map gives the size of the long strings ahead of the data,
    // so every one of them is handed over before the writing begins.
    std::vector<readstat_string_ref_t *> refs;
    for (std::size_t row = 1; row < table.RowCount(); ++row)
        for (std::size_t column = 0; column < kColumns; ++column)
            if (longStrings[column])
                refs.push_back(
                    readstat_add_string_ref(writer.get(), std::string(table.Cell(row, column)).c_str()));

    sink.Open(outputFileName);
    if (kind == Kind::Stata) {
        Check(readstat_writer_set_file_format_version(writer.get(), 118), output, format);
        Check(readstat_begin_writing_dta(writer.get(), &output, rows), output, format);
    } else {
        Check(readstat_begin_writing_sav(writer.get(), &output, rows), output, format);
    }
    std::string cell;
    std::size_t nextRef = 0;
    for (std::size_t row = 1; row < table.RowCount(); ++row) {
        Check(readstat_begin_row(writer.get()), output, format);
        for (std::size_t column = 0; column < kColumns; ++column) {
            if (longStrings[column]) {
                Check(readstat_insert_string_ref(writer.get(), variables[column], refs[nextRef++]), output,
                      format);
            } else {
                cell.assign(table.Cell(row, column));
                Check(readstat_insert_string_value(writer.get(), variables[column], cell.c_str()), output,
                      format);
            }
        }
        Check(readstat_end_row(writer.get()), output, format);
    }
    Check(readstat_end_writing(writer.get()), output, format);
    output.buffer.Flush();
    sink.Close();
}

} // namespace

void WriteDta(const Table &table, OutputWriter &sink, const std::string &outputFileName) {
    WriteWithReadStat(Kind::Stata, table, sink, outputFileName);
}

void WriteSav(const Table &table, OutputWriter &sink, const std::string &outputFileName) {
    WriteWithReadStat(Kind::Spss, table, sink, outputFileName);
}

} // namespace formats
} // namespace quentra
