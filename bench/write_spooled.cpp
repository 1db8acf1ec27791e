// SPDX-License-Identifier: MIT
// The memory of a table format's writer reading its rows from a spool on
// disk, apart from the memory of reading the notes file:
//
//   write-spooled FORMAT NOTES OUTPUT
//
// reads and parses NOTES, copies its rows into a RowSpool, frees the
// conversion, resets the process's peak memory (Linux's clear_refs), and
// writes FORMAT from the spool. Prints the peak resident memory of the
// reading and of the writing in KB, "read KB write KB"; the peak that
// /usr/bin/time reports at the end is the writing's.

#include "conversion/conversion.h"
#include "conversion/formats/output_formats.h"
#include "conversion/formats/row_spool.h"
#include "conversion/replacing_output.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <malloc.h>

namespace {

long PeakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: write-spooled FORMAT NOTES OUTPUT\n");
        return 2;
    }
    using namespace quentra;
    auto format = formats::ParseOutputFormat(argv[1]);
    if (!format || *format == formats::OutputFormat::Tsv || !formats::FormatAvailable(*format)) {
        std::fprintf(stderr, "write-spooled: no table format %s in this build\n", argv[1]);
        return 2;
    }
    try {
        std::unique_ptr<formats::RowSpool> spool;
        {
            NotesConversion conversion;
            if (conversion.Read(argv[2])) {
                std::fprintf(stderr, "write-spooled: %s: not converted\n", argv[2]);
                return 1;
            }
            const formats::Rows &rows = conversion.Rows();
            spool = std::make_unique<formats::RowSpool>(rows.Header(), rows.RecordMode());
            rows.ForEach([&](const formats::RowCells &cells) { spool->Add(cells); }, true);
        }
        malloc_trim(0);
        const long readKb = PeakKb();
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5"; // the peak resident memory starts again from now
        }
        formats::CodePage codePage = formats::CodePage::Windows1252();
        ReplacingFileOutput output;
        formats::WriteRows(*format, codePage, *spool, output, argv[3]);
        std::printf("read %ld KB write %ld KB\n", readKb, PeakKb());
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "write-spooled: %s\n", failure.what());
        return 1;
    }
    return 0;
}
