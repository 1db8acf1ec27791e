// SPDX-License-Identifier: MIT
// What the format libraries cost on their own: ReadStat (dta, sav) and
// libxlsxwriter (xlsx) fed prepared cells of the benchmark's ordinary
// notes (`record` shape), without reading or decoding any notes file, in
// the calls and settings the converter uses.
//
//   library-alone dta|sav|xlsx ROWS OUTPUT

#include <readstat.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Row {
    std::string recfile, time, field, note;
    int record;
};

Row MakeRow(unsigned long long n) {
    char time[32], note[128];
    std::snprintf(time, sizeof time, "%02d.05.04 09:%02d", static_cast<int>(n % 28) + 1,
                  static_cast<int>(n % 60));
    std::snprintf(note, sizeof note, "scale broken, estimated from card %llu%s", n,
                  n % 4 == 0 ? "\nvalue taken from the clinic card, checked twice" : "");
    return {"study.rec", time, "WEIGHT", note, static_cast<int>(n % 5000 + 1)};
}

ssize_t WriteBytes(const void *data, size_t length, void *context) {
    return static_cast<ssize_t>(std::fwrite(data, 1, length, static_cast<std::FILE *>(context)));
}

int ReadStat(bool stata, unsigned long long rows, const char *output) {
    std::FILE *out = std::fopen(output, "wb");
    if (!out)
        return 1;
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    readstat_writer_t *writer = readstat_writer_init();
    readstat_set_data_writer(writer, WriteBytes);
    const size_t widths[] = {9, 14, 0, 6, 86};
    const char *names[] = {"recfile", "time", "record", "field", "note"};
    std::vector<readstat_variable_t *> variables;
    for (int i = 0; i < 5; ++i)
        variables.push_back(readstat_add_variable(
            writer, names[i], i == 2 ? READSTAT_TYPE_INT32 : READSTAT_TYPE_STRING, widths[i]));
    if (stata) {
        readstat_writer_set_file_format_version(writer, 118);
        readstat_begin_writing_dta(writer, out, static_cast<long>(rows));
    } else {
        readstat_writer_set_compression(writer, READSTAT_COMPRESS_ROWS);
        readstat_begin_writing_sav(writer, out, static_cast<long>(rows));
    }
    // The cells are made ahead, as a decoder would hand them on.
    std::vector<Row> prepared;
    for (unsigned long long n = 0; n < 4096; ++n)
        prepared.push_back(MakeRow(n + 1));
    for (unsigned long long n = 0; n < rows; ++n) {
        const Row &row = prepared[n % prepared.size()];
        readstat_begin_row(writer);
        readstat_insert_string_value(writer, variables[0], row.recfile.c_str());
        readstat_insert_string_value(writer, variables[1], row.time.c_str());
        readstat_insert_int32_value(writer, variables[2], row.record);
        readstat_insert_string_value(writer, variables[3], row.field.c_str());
        readstat_insert_string_value(writer, variables[4], row.note.c_str());
        readstat_end_row(writer);
    }
    readstat_end_writing(writer);
    readstat_writer_free(writer);
    return std::fclose(out) == 0 ? 0 : 1;
}

int Xlsx(unsigned long long rows, const char *output) {
    lxw_workbook_options options = {LXW_TRUE, nullptr, LXW_TRUE};
    lxw_workbook *workbook = workbook_new_opt(output, &options);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "notes");
    lxw_format *text = workbook_add_format(workbook);
    format_set_num_format(text, "@");
    std::vector<Row> prepared;
    for (unsigned long long n = 0; n < 4096; ++n)
        prepared.push_back(MakeRow(n + 1));
    for (unsigned long long n = 0; n < rows; ++n) {
        const Row &row = prepared[n % prepared.size()];
        const lxw_row_t at = static_cast<lxw_row_t>(n + 1);
        worksheet_write_string(sheet, at, 0, row.recfile.c_str(), text);
        worksheet_write_string(sheet, at, 1, row.time.c_str(), text);
        worksheet_write_number(sheet, at, 2, row.record, nullptr);
        worksheet_write_string(sheet, at, 3, row.field.c_str(), text);
        worksheet_write_string(sheet, at, 4, row.note.c_str(), text);
    }
    return workbook_close(workbook) == LXW_NO_ERROR ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: library-alone dta|sav|xlsx ROWS OUTPUT\n");
        return 2;
    }
    const std::string format = argv[1];
    const unsigned long long rows = std::strtoull(argv[2], nullptr, 10);
    if (format == "dta" || format == "sav")
        return ReadStat(format == "dta", rows, argv[3]);
    if (format == "xlsx")
        return Xlsx(rows, argv[3]);
    std::fprintf(stderr, "library-alone: unknown format '%s'\n", argv[1]);
    return 2;
}
