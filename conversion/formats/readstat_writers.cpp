// SPDX-License-Identifier: MIT
// Stata (118) and SPSS files through ReadStat, in UTF-8: every variable a
// string but a record or key column of plain numbers, with a label that
// says what the column is.

#include "conversion/formats/output_formats.h"
#include "conversion/formats/table_writers.h"
#include "conversion/platform/allocation_probe.h"
#include "conversion/platform/spool_file.h"

#include <readstat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace quentra {
namespace formats {

namespace {

// The longest string a Stata 118 str# variable holds; longer notes go into
// a strL variable.
constexpr std::size_t kStataMaxStr = 2045;
// Stata shows at most 80 characters of a variable label.
constexpr std::size_t kMaxLabelCharacters = 80;
// SPSS takes at most 255 bytes of a variable label.
constexpr std::size_t kMaxSpssLabelBytes = 255;

// ReadStat refuses (returns a null pointer for) any allocation of its own
// checked kind beyond this, and the compressed-row buffer of a sav file is
// one: the row, plus a control byte for every eight, rounded up
// (readstat_malloc.c, sav_compressed_row_bound). ReadStat then writes
// through the null pointer, so a wider row is written uncompressed.
constexpr std::size_t kReadStatMaxAllocation = 0xFFF000;
// Some of ReadStat's allocations go unchecked (the row buffer, the copy of
// each strL value, the arrays that grow), and a failed one is a write
// through a null pointer: before a call that makes one, the same amount is
// probed (allocation_probe.h).
using platform::ProbeAllocation;

// What ReadStat stores a sav variable in: 8 bytes per number, a string
// rounded up to 8 bytes, a very long string in segments of 252 bytes each
// stored in 256 (sav_variable_width).
std::size_t SavStorageWidth(bool numeric, std::size_t bytes) {
    if (numeric || bytes == 0)
        return 8;
    if (bytes <= 255)
        return (bytes + 7) / 8 * 8;
    const std::size_t segments = (bytes + 251) / 252;
    return (segments - 1) * 256 + (bytes - (segments - 1) * 252 + 7) / 8 * 8;
}

std::size_t SavCompressedRowBound(std::size_t rowBytes) { return rowBytes + (rowBytes / 8 + 8) / 8 * 8; }

struct WriterDeleter {
    void operator()(readstat_writer_t *writer) const { readstat_writer_free(writer); }
};

// The strL values of a dta file, decoded into a spool on disk ahead of the
// writing, each known by the data of its stand-in string reference in
// ReadStat (see WriteWithReadStat).
class StrlValues {
  public:
    // The values go to the temporary folder, or to `fallbackFolder`
    // (Rows::FallbackFolder) where that one is unusable or full.
    explicit StrlValues(std::string fallbackFolder) : fallbackFolder_(std::move(fallbackFolder)) {}
    void Add(const char *standIn, std::string_view value) {
        if (!file_)
            file_ = std::make_unique<platform::SpoolFile>(fallbackFolder_);
        entries_.push_back({standIn, written_ + pending_.size(), value.size()});
        if (value.size() >= kBufferBytes) {
            Flush();
            file_->WriteAt(written_, value.data(), value.size());
            written_ += value.size();
            return;
        }
        pending_ += value;
        if (pending_.size() >= kBufferBytes)
            Flush();
    }
    // Every value added: their stand-ins may be written from now on.
    void Ready() {
        Flush();
        std::string().swap(pending_);
        std::sort(entries_.begin(), entries_.end(), [](const Entry &a, const Entry &b) {
            return std::less<const char *>()(a.standIn, b.standIn);
        });
        unwritten_ = entries_.size();
    }
    // Writes the value whose stand-in's data ReadStat writes as `data` of
    // `length` bytes (the value and a NUL) to `out`; false for any other
    // bytes, which are written as they are. Throws for the stand-in's data
    // at another length.
    bool Write(const void *data, std::size_t length, SinkBuffer &out) {
        if (unwritten_ == 0)
            return false;
        const char *at = static_cast<const char *>(data);
        auto found =
            std::lower_bound(entries_.begin(), entries_.end(), at, [](const Entry &entry, const char *key) {
                return std::less<const char *>()(entry.standIn, key);
            });
        if (found == entries_.end() || found->standIn != at)
            return false;
        // The stand-in holds one byte: never let its given length be read.
        if (found->bytes + 1 != length)
            throw FormatFailure("ReadStat wrote a strL value at another length than it was given");
        std::string chunk;
        for (std::uint64_t done = 0; done < found->bytes;) {
            chunk.resize(
                static_cast<std::size_t>(std::min<std::uint64_t>(found->bytes - done, kBufferBytes)));
            if (file_->ReadAt(found->offset + done, &chunk[0], chunk.size()) != chunk.size())
                throw FormatFailure("the strL values ended early");
            out.Put(chunk);
            done += chunk.size();
        }
        out.Put(std::string_view("\0", 1));
        --unwritten_;
        return true;
    }
    std::size_t Unwritten() const { return unwritten_; }

  private:
    static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
    struct Entry {
        const char *standIn;
        std::uint64_t offset;
        std::uint64_t bytes;
    };
    void Flush() {
        if (pending_.empty())
            return;
        file_->WriteAt(written_, pending_.data(), pending_.size());
        written_ += pending_.size();
        pending_.clear();
    }
    std::string fallbackFolder_;
    std::unique_ptr<platform::SpoolFile> file_;
    std::uint64_t written_ = 0;
    std::string pending_;
    std::vector<Entry> entries_;
    std::size_t unwritten_ = 0;
};

// Where ReadStat's bytes go. A failure of the sink must not unwind through
// ReadStat's C code: it is kept and thrown again once ReadStat has returned.
struct Output {
    Output(OutputWriter &s, std::string fallbackFolder) : buffer(s), strl(std::move(fallbackFolder)) {}
    SinkBuffer buffer;
    StrlValues strl;
    std::exception_ptr failure;
};

ssize_t WriteBytes(const void *data, size_t length, void *context) {
    Output &output = *static_cast<Output *>(context);
    try {
        if (!output.strl.Write(data, length, output.buffer))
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

// The longest start of a UTF-8 text of at most `bytes` bytes, whole characters only.
std::string FirstBytes(std::string_view utf8, std::size_t bytes) {
    if (utf8.size() <= bytes)
        return std::string(utf8);
    while (bytes > 0 && (static_cast<unsigned char>(utf8[bytes]) & 0xC0) == 0x80)
        --bytes;
    return std::string(utf8.substr(0, bytes));
}

const char *FormatName(Kind kind) { return kind == Kind::Stata ? "dta" : "sav"; }
CellLimit Limit(Kind kind) { return kind == Kind::Stata ? CellLimit::None : CellLimit::SavBytes; }
constexpr CellDecoder::Holds kHolds = CellDecoder::Holds::AllButNul;

FormatReport WriteWithReadStat(Kind kind, const Rows &rows, const CodePage &codePage, OutputWriter &sink,
                               const std::string &outputFileName, const TablePlan *measured) {
    const char *format = FormatName(kind);
    const CellLimit limit = Limit(kind);
    const CellDecoder::Holds holds = kHolds;
    TablePlan plan = measured ? *measured : MeasureRows(rows, codePage, holds, limit, format);
    std::vector<std::string> names =
        VariableNames(plan, kind == Kind::Stata ? StataNameRules() : SpssNameRules());
    const std::size_t columns = plan.Columns();
    const std::size_t keyColumn = 2;

    ProbeAllocation(0); // the writer and its first arrays
    std::unique_ptr<readstat_writer_t, WriterDeleter> writer(readstat_writer_init());
    Output output(sink, rows.FallbackFolder());
    readstat_set_data_writer(writer.get(), WriteBytes);
    std::vector<readstat_variable_t *> variables(columns);
    std::vector<bool> strL(columns, false);
    // The bytes of one row as ReadStat holds it (for dta at most 2,045 per
    // column, 8 for a strL).
    std::size_t rowBytes = 0;
    for (std::size_t column = 0; column < columns; ++column) {
        const std::size_t bytes = std::max<std::size_t>(plan.maxBytes[column], 1);
        const bool numeric = column == keyColumn && plan.numericKey;
        rowBytes += kind == Kind::Spss ? SavStorageWidth(numeric, bytes) : std::min(bytes, kStataMaxStr) + 8;
        ProbeAllocation(0); // the variable and the array of them
        const std::size_t characters = std::max<std::size_t>(plan.maxCharacters[column], 1);
        std::string label = plan.Label(column);
        if (column == keyColumn && plan.numericKey) {
            // A double holds every number of up to 15 digits exactly (a
            // 32-bit integer only up to 2147483647); shown as wide as the
            // longest, sign included, with no decimals.
            variables[column] =
                readstat_add_variable(writer.get(), names[column].c_str(), READSTAT_TYPE_DOUBLE, 0);
            std::string digits = std::to_string(characters);
            readstat_variable_set_format(
                variables[column],
                (kind == Kind::Stata ? "%" + digits + ".0f" : "F" + digits + ".0").c_str());
        } else if (kind == Kind::Stata) {
            strL[column] = bytes > kStataMaxStr;
            variables[column] = readstat_add_variable(
                writer.get(), names[column].c_str(),
                strL[column] ? READSTAT_TYPE_STRING_REF : READSTAT_TYPE_STRING, strL[column] ? 0 : bytes);
            // Stata's widest display format for a string.
            readstat_variable_set_format(
                variables[column], ("%" + std::to_string(std::min(characters, kStataMaxStr)) + "s").c_str());
        } else {
            variables[column] =
                readstat_add_variable(writer.get(), names[column].c_str(), READSTAT_TYPE_STRING, bytes);
            // The print format is the stored width: ReadStat would take the
            // display width, which counts characters, not bytes.
            readstat_variable_set_format(variables[column], ("A" + std::to_string(bytes)).c_str());
        }
        if (kind == Kind::Spss) {
            // The width a column is shown in: its longest cell, at most
            // what its format holds.
            readstat_variable_set_display_width(variables[column],
                                                static_cast<int>(std::min(characters, bytes)));
            readstat_variable_set_measure(variables[column], READSTAT_MEASURE_NOMINAL);
        }
        readstat_variable_set_label(variables[column],
                                    kind == Kind::Stata
                                        ? std::string(FirstCharacters(label, kMaxLabelCharacters)).c_str()
                                        : FirstBytes(label, kMaxSpssLabelBytes).c_str());
    }
    const long rowCount = static_cast<long>(plan.rows);
    RowDecoder row(codePage, holds, limit);
    std::string cell;
    auto insert = [&](std::size_t column, std::string_view value) {
        if (column == keyColumn && plan.numericKey) {
            Check(
                readstat_insert_double_value(writer.get(), variables[column], std::stod(std::string(value))),
                output, format);
            return;
        }
        cell.assign(value);
        Check(readstat_insert_string_value(writer.get(), variables[column], cell.c_str()), output, format);
    };
    // A row too wide for ReadStat's compressed-row buffer goes out
    // uncompressed: every row then takes its whole width on disk.
    const bool compressed = SavCompressedRowBound(rowBytes) <= kReadStatMaxAllocation;
    auto begin = [&]() {
        ProbeAllocation(0);
        sink.Open(outputFileName);
        if (kind == Kind::Stata) {
            Check(readstat_writer_set_file_format_version(writer.get(), 118), output, format);
            Check(readstat_begin_writing_dta(writer.get(), &output, rowCount), output, format);
        } else {
            // Row compression, SPSS's own default: a blank stretch of a
            // wide string column, as in every continuation column of a row
            // whose note did not need it, takes a byte for eight.
            Check(readstat_writer_set_compression(writer.get(), compressed ? READSTAT_COMPRESS_ROWS
                                                                           : READSTAT_COMPRESS_NONE),
                  output, format);
            Check(readstat_begin_writing_sav(writer.get(), &output, rowCount), output, format);
        }
    };

    // The first row's start allocates the row buffer and, for a compressed
    // sav file, the compressed-row buffer, unchecked, and writes the file's
    // header: probed right before it, once the row it starts has been read
    // back and decoded (a long note's row is as large as the note).
    bool firstRow = true;
    auto beginRow = [&]() {
        if (firstRow)
            ProbeAllocation(rowBytes + (compressed ? SavCompressedRowBound(rowBytes) : 0));
        firstRow = false;
        Check(readstat_begin_row(writer.get()), output, format);
    };

    if (std::find(strL.begin(), strL.end(), true) == strL.end()) {
        // Every row goes out as it is decoded.
        begin();
        rows.ForEach(
            [&](const RowCells &cells) {
                beginRow();
                std::size_t pieces = row.Decode(cells, insert);
                // The continuation columns after the note's last piece.
                for (std::size_t column = kColumns - 1 + pieces; column < columns; ++column)
                    insert(column, std::string_view());
                Check(readstat_end_row(writer.get()), output, format);
            },
            true);
    } else {
        // The file's map gives the size of the strL values ahead of the
        // rows, so ReadStat takes every one of them before the writing
        // begins and writes them out at its end; it would hold a copy of
        // each meanwhile. Instead a pass ahead decodes them into a spool on
        // disk and gives ReadStat an empty stand-in of the same length for
        // each, and the bytes of the stand-in, when ReadStat writes them,
        // are replaced by the value from the spool (WriteBytes). A second
        // pass then writes the rows.
        StrlValues &values = output.strl;
        RowDecoder ahead(codePage, holds, limit);
        std::vector<readstat_string_ref_t *> refs;
        rows.ForEach(
            [&](const RowCells &cells) {
                // Stata never continues a note: one piece, the whole note.
                ahead.Decode(cells, [&](std::size_t column, std::string_view value) {
                    if (!strL[column])
                        return;
                    // ReadStat's copy of the stand-in and its array of them
                    // (which it may double), neither checked.
                    ProbeAllocation(sizeof(readstat_string_ref_t) +
                                    3 * (refs.size() + 1) * sizeof(readstat_string_ref_t *));
                    readstat_string_ref_t *ref = readstat_add_string_ref(writer.get(), "");
                    if (!ref)
                        throw std::bad_alloc();
                    // The length ReadStat writes the value with: its bytes
                    // and the closing NUL.
                    ref->len = value.size() + 1;
                    values.Add(ref->data, value);
                    refs.push_back(ref);
                });
            },
            false);
        values.Ready();
        begin();
        std::size_t nextRef = 0;
        rows.ForEach(
            [&](const RowCells &cells) {
                beginRow();
                row.Decode(cells, [&](std::size_t column, std::string_view value) {
                    if (strL[column])
                        Check(readstat_insert_string_ref(writer.get(), variables[column], refs[nextRef++]),
                              output, format);
                    else
                        insert(column, value);
                });
                Check(readstat_end_row(writer.get()), output, format);
            },
            true);
    }
    Check(readstat_end_writing(writer.get()), output, format);
    if (output.strl.Unwritten() != 0)
        throw FormatFailure("ReadStat did not write " + std::to_string(output.strl.Unwritten()) +
                            " strL values where expected");
    output.buffer.Flush();
    sink.Close();
    return PlanReport(plan, row, std::move(names));
}

} // namespace

std::unique_ptr<TableMeasure> ReadStatMeasure(OutputFormat format, const RowCells &header, bool recordMode,
                                              const CodePage &codePage) {
    const Kind kind = format == OutputFormat::Dta ? Kind::Stata : Kind::Spss;
    return std::make_unique<TableMeasure>(header, recordMode, codePage, kHolds, Limit(kind),
                                          FormatName(kind));
}

FormatReport WriteDta(const Rows &rows, const CodePage &codePage, OutputWriter &sink,
                      const std::string &outputFileName, const TablePlan *measured) {
    return WriteWithReadStat(Kind::Stata, rows, codePage, sink, outputFileName, measured);
}

FormatReport WriteSav(const Rows &rows, const CodePage &codePage, OutputWriter &sink,
                      const std::string &outputFileName, const TablePlan *measured) {
    return WriteWithReadStat(Kind::Spss, rows, codePage, sink, outputFileName, measured);
}

} // namespace formats
} // namespace quentra
