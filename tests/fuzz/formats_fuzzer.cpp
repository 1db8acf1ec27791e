// SPDX-License-Identifier: MIT
// Converts arbitrary bytes as a notes file and writes its rows in a table
// format and a code page that the input's first two bytes choose, and
// checks what must hold whatever the input: the rows' columns are those a
// plain reference parser, written from the rules of entry lines, finds; a
// csv, read back by a csv reader of our own, holds the header and every row
// with each cell the column decoded on its own; the xlsx, dta and sav
// writers refuse a table only with FormatFailure, never fail otherwise, and
// leave nothing behind (the sanitizers find leaks).
//
// Built with -fsanitize=fuzzer this is a libFuzzer target; otherwise it is
// linked with replay_main.cpp and runs given inputs once each.

#include "conversion/conversion.h"
#include "conversion/formats/output_formats.h"
#include "conversion/formats/text.h"
#include "conversion/platform/failures.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/reference_parser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace reference = quentra::test::reference;
using quentra::formats::OutputFormat;

using quentra::test::Broken;
using quentra::test::Check;
using quentra::test::MemoryOutput;
using quentra::test::MemorySource;

// One folder for the whole session, in memory where the system has one:
// the xlsx writer puts its scratch files in the output's folder.
const std::string &Folder() { return quentra::test::FuzzFolder("quentra-formats-fuzz-"); }

// The code pages the input chooses from, as the system accepts them: the
// single-byte pages (one with letters held back for an accent, TCVN's and
// Windows-1258's), the double-byte Windows pages and UTF-8.
const std::vector<quentra::formats::CodePage> &CodePages() {
    static const std::vector<quentra::formats::CodePage> pages = [] {
        const char *names[] = {"Windows-1252", "cp1250", "cp1251", "cp1253", "cp1255", "cp1258", "cp850",
                               "ISO-8859-2",   "TCVN",   "cp932",  "cp936",  "cp949",  "cp950",  "UTF-8"};
        std::vector<quentra::formats::CodePage> accepted;
        for (const char *name : names) {
            try {
                accepted.push_back(quentra::formats::CodePage::Named(name));
            } catch (const quentra::formats::UnknownCodePage &) {
                std::fprintf(stderr, "formats fuzzer: this system refuses the code page %s\n", name);
            }
        }
        if (accepted.empty())
            Broken("a code page the system accepts");
        return accepted;
    }();
    return pages;
}

// A csv as RFC 4180 reads it: fields split by ",", records ended by CR LF,
// a field in quotes may hold anything, a quote in it doubled. False for
// text that is not such a csv; our writer quotes every field, so that is
// asked too.
bool ReadCsv(const std::string &text, std::vector<std::vector<std::string>> &records) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::vector<std::string> record;
        for (;;) {
            if (at >= text.size() || text[at] != '"')
                return false;
            ++at;
            std::string field;
            for (;;) {
                if (at >= text.size())
                    return false;
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += text[at++];
            }
            record.push_back(field);
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (text.compare(at, 2, "\r\n") != 0)
                return false;
            at += 2;
            break;
        }
        records.push_back(record);
    }
    return true;
}

// The row's cells in UTF-8, each column decoded on its own.
std::vector<std::string> Decoded(const quentra::formats::CodePage &codePage,
                                 const reference::Columns &columns) {
    quentra::formats::CellDecoder decoder(codePage, quentra::formats::CellDecoder::Holds::AllButNul);
    std::vector<std::string> cells;
    for (const std::string &column : columns) {
        cells.emplace_back();
        decoder.Append(cells.back(), column);
    }
    return cells;
}

bool ValidUtf8Cells(const std::vector<std::string> &cells) {
    for (const std::string &cell : cells)
        if (!quentra::formats::IsValidUtf8(cell) || cell.find('\0') != std::string::npos)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2)
        return 0;
    static const OutputFormat formats[] = {OutputFormat::Csv, OutputFormat::Xlsx, OutputFormat::Dta,
                                           OutputFormat::Sav};
    const OutputFormat format = formats[data[0] & 3];
    // Small chunks send the lines after the first entry through pieces
    // parsed on several threads.
    const std::size_t chunkSize = (data[0] & 4) ? 61 : quentra::NotesConversion::kChunkSize;
    const quentra::formats::CodePage &codePage = CodePages()[data[1] % CodePages().size()];
    const char *notesBytes = reinterpret_cast<const char *>(data + 2);
    const std::string notes(notesBytes, size - 2);

    reference::Parser expected;
    const quentra::RunEnd expectedEnd = reference::Parse(notes, expected);

    const std::string outputName = Folder() + "/out." + quentra::formats::FormatName(format);
    quentra::OutputOptions options;
    options.format = format;
    options.codePage = &codePage;
    MemoryOutput output;
    quentra::NotesConversion conversion(chunkSize);
    MemorySource source(notesBytes, notes.size());
    std::optional<quentra::Stop> stop;
    try {
        stop = conversion.Convert("in.not", options, output, outputName, &source);
    } catch (const quentra::IoFailure &) {
        Broken("no input failure on bytes in memory");
    }
    Check(!output.open, "a table's output opens once the rows are read");
    if (stop) {
        Check(expectedEnd == (*stop == quentra::Stop::NoEntries ? quentra::RunEnd::NoEntries
                                                                : quentra::RunEnd::NotNotesFile),
              "the conversion stops as the plain reference does");
        return 0;
    }
    Check(expectedEnd == quentra::RunEnd::Converted, "the conversion converts as the plain reference does");

    // The rows' columns, byte for byte.
    const quentra::formats::Rows &rows = conversion.Rows();
    Check(rows.RecordMode() == expected.RecordMode(), "the mode is the plain reference's");
    const quentra::formats::RowCells header = rows.Header();
    for (std::size_t i = 0; i < quentra::formats::kColumns; ++i)
        Check(header[i] == expected.header[i], "the header is the plain reference's");
    Check(rows.Count() == expected.rows.size(), "the rows are as many as the plain reference's");
    std::size_t index = 0;
    rows.ForEach(
        [&](const quentra::formats::RowCells &cells) {
            Check(index < expected.rows.size(), "no more rows than the plain reference's");
            for (std::size_t i = 0; i < quentra::formats::kColumns; ++i)
                Check(cells[i] == expected.TableRow(index)[i], "every column is the plain reference's");
            ++index;
        },
        false);

    try {
        conversion.Finish();
    } catch (const quentra::formats::FormatFailure &) {
        // A table the format cannot take: nothing written.
        Check(format != OutputFormat::Csv, "csv takes every table");
        Check(!output.open, "a refused table opens no output");
        return 0;
    } catch (const quentra::IoFailure &) {
        Broken("no output failure in memory");
    }
    Check(output.closed, "a written output is closed");

    switch (format) {
    case OutputFormat::Csv: {
        std::vector<std::vector<std::string>> records;
        const std::string mark = "\xEF\xBB\xBF";
        Check(output.bytes.compare(0, mark.size(), mark) == 0, "the csv begins with a UTF-8 byte-order mark");
        Check(ReadCsv(output.bytes.substr(mark.size()), records), "the csv is a csv with every field quoted");
        Check(records.size() == expected.rows.size() + 1, "the csv holds the header and every row");
        Check(records[0] == Decoded(codePage, expected.header), "the csv's header is the columns' names");
        for (std::size_t i = 0; i < expected.rows.size(); ++i) {
            Check(ValidUtf8Cells(records[i + 1]), "every csv cell is UTF-8 without NUL");
            Check(records[i + 1] == Decoded(codePage, expected.TableRow(i)),
                  "every csv cell is its column decoded on its own");
        }
        break;
    }
    case OutputFormat::Xlsx:
        Check(output.bytes.compare(0, 4, "PK\x03\x04") == 0, "an xlsx is a zip archive");
        break;
    case OutputFormat::Dta:
        Check(output.bytes.compare(0, 11, "<stata_dta>") == 0, "a dta starts as Stata's files do");
        break;
    case OutputFormat::Sav:
        Check(output.bytes.compare(0, 4, "$FL2") == 0, "a sav starts as SPSS's files do");
        break;
    default:
        break;
    }
    // The xlsx writer's scratch files are gone.
    Check(std::filesystem::is_empty(Folder()), "no scratch file is left behind");
    return 0;
}
