// SPDX-License-Identifier: MIT
#include "conversion/formats/table_writers.h"

#include <algorithm>
#include <array>

namespace quentra {
namespace formats {

RowDecoder::RowDecoder(const CodePage &codePage, CellDecoder::Holds holds, CellLimit limit)
    : decoder_(codePage, holds), limit_(limit) {}

namespace {

// How much of a note is decoded at a time.
constexpr std::size_t kSliceBytes = std::size_t{1} << 20;

} // namespace

std::size_t SliceEnd(std::string_view bytes, std::size_t at) {
    if (bytes.size() - at <= kSliceBytes)
        return bytes.size();
    for (std::size_t i = at + kSliceBytes - 1; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x40 && !(b >= '0' && b <= '9'))
            return i + 1;
    }
    return bytes.size();
}

std::size_t RowDecoder::Decode(const RowCells &row, const OnCell &onCell) {
    // A cell of plain ASCII is its own UTF-8: it is handed on where it
    // lies, neither decoded nor copied.
    for (std::size_t column = 0; column + 1 < kColumns; ++column) {
        if (decoder_.DecodesToItself(row[column])) {
            onCell(column, row[column]);
            continue;
        }
        text_.clear();
        decoder_.Append(text_, row[column]);
        onCell(column, text_);
    }
    std::string_view note = row[kColumns - 1];
    std::size_t count = 0;
    if (note.size() <= kSliceBytes && decoder_.DecodesToItself(note)) {
        SplitNote(note, limit_, pieces_);
        for (std::string_view piece : pieces_)
            onCell(kColumns - 1 + count++, piece);
        return count;
    }
    // The note: every piece but the last that the text so far gives is
    // whole; the last goes on with the next slice.
    text_.clear();
    for (std::size_t at = 0;;) {
        std::size_t end = SliceEnd(note, at);
        decoder_.Append(text_, note.substr(at, end - at));
        at = end;
        SplitNote(text_, limit_, pieces_);
        const bool last = at == note.size();
        const std::size_t whole = last ? pieces_.size() : pieces_.size() - 1;
        std::size_t used = 0;
        for (std::size_t i = 0; i < whole; ++i) {
            onCell(kColumns - 1 + count++, pieces_[i]);
            used += pieces_[i].size();
        }
        if (last)
            return count;
        text_.erase(0, used);
    }
}

std::string TablePlan::Label(std::size_t column) const {
    switch (column) {
    case 0:
        return "Data file";
    case 1:
        return "Time of note";
    case 2:
        return recordMode ? "Record number" : header[2];
    case 3:
        return "Field";
    case 4:
        return "Note";
    default:
        return "Note, continued " + std::to_string(column - 4);
    }
}

std::string TablePlan::Heading(std::size_t column) const {
    return column < kColumns ? header[column] : ContinuationName(column - 4, headingLetter);
}

TableMeasure::TableMeasure(const RowCells &header, bool recordMode, const CodePage &codePage,
                           CellDecoder::Holds holds, CellLimit limit, const char *format)
    : codePage_(codePage), limit_(limit), format_(format), row_(codePage, holds, limit) {
    plan_.recordMode = recordMode;
    CellDecoder headerDecoder(codePage, holds);
    for (std::size_t column = 0; column < kColumns; ++column)
        headerDecoder.Append(plan_.header[column], header[column]);
    plan_.headerReplaced = headerDecoder.Replaced();
    plan_.headerUndefined = headerDecoder.Undefined();
    plan_.headerFirstUndefined = headerDecoder.FirstUndefined();
    plan_.maxBytes.assign(kColumns, 0);
    plan_.maxCharacters.assign(kColumns, 0);
}

void TableMeasure::Row(const RowCells &cells) {
    TablePlan &plan = plan_;
    const std::size_t rowNumber = ++plan.rows;
    std::size_t pieces = row_.Decode(cells, [&](std::size_t column, std::string_view text) {
        if (column == 2 && plan.numericKey)
            if (const char *why = WhyNotNumber(text)) {
                plan.numericKey = false;
                plan.textKeyValue.assign(text);
                plan.textKeyReason = why;
            }
        if (column + 1 < kColumns)
            longest_[column] = std::max(longest_[column], CellSize(text, limit_));
        if (column >= plan.maxBytes.size()) {
            plan.maxBytes.resize(column + 1, 0);
            plan.maxCharacters.resize(column + 1, 0);
        }
        plan.maxBytes[column] = std::max(plan.maxBytes[column], text.size());
        // Counting characters walks the text; a cell no longer in bytes
        // than the longest in characters cannot be longer.
        if (text.size() > plan.maxCharacters[column])
            plan.maxCharacters[column] = std::max(plan.maxCharacters[column], CountCharacters(text));
    });
    if (pieces > 1) {
        if (plan.continuedNotes == 0) {
            // Four bytes a character at most: enough for an example.
            plan.continuedRow = rowNumber;
            plan.continuedExample =
                ExampleText(codePage_.Decode(cells[kColumns - 1].substr(0, 4 * kExampleCharacters)));
        }
        ++plan.continuedNotes;
        if (pieces > longestPieces_) {
            longestPieces_ = pieces;
            longestNote_ = cells[kColumns - 1].size();
        }
    }
}

TablePlan TableMeasure::Finish() {
    TablePlan &plan = plan_;
    if (limit_ != CellLimit::None) {
        const std::size_t max =
            limit_ == CellLimit::XlsxCharacters ? kXlsxMaxCellCharacters : kSavMaxCellBytes;
        const char *unit = limit_ == CellLimit::XlsxCharacters ? " characters" : " bytes";
        for (std::size_t column = 0; column + 1 < kColumns; ++column)
            if (longest_[column] > max)
                throw FormatFailure("a cell of " + std::to_string(longest_[column]) + unit + " in column '" +
                                    std::string(plan.header[column]) + "' is longer than the " +
                                    std::to_string(max) + unit + " a " + format_ + " cell holds");
    }
    plan.continuations = longestPieces_ - 1;
    if (plan.continuations > kMaxContinuations)
        throw FormatFailure("a note of " + std::to_string(longestNote_) + " bytes needs " +
                            std::to_string(plan.continuations) + " continuation columns in " + format_ +
                            ", more than the " + std::to_string(kMaxContinuations) + " there are names for");
    plan.headingLetter = ContinuationLetter(std::vector<std::string>(plan.header.begin(), plan.header.end()),
                                            plan.continuations, {});
    return plan;
}

TablePlan MeasureRows(const Rows &rows, const CodePage &codePage, CellDecoder::Holds holds, CellLimit limit,
                      const char *format) {
    TableMeasure measure(rows.Header(), rows.RecordMode(), codePage, holds, limit, format);
    rows.ForEach([&](const RowCells &cells) { measure.Row(cells); }, false);
    return measure.Finish();
}

FormatReport PlanReport(const TablePlan &plan, const RowDecoder &row, std::vector<std::string> columns) {
    FormatReport report;
    report.replaced = plan.headerReplaced + row.Replaced();
    report.undefined = plan.headerUndefined + row.Undefined();
    report.firstUndefined = plan.headerFirstUndefined >= 0 ? plan.headerFirstUndefined : row.FirstUndefined();
    report.continuedNotes = plan.continuedNotes;
    report.replacedExample = row.Decoder().ReplacedExample();
    report.undefinedExample = row.Decoder().UndefinedExample();
    report.continuedRow = plan.continuedRow;
    report.continuedExample = plan.continuedExample;
    report.columns = std::move(columns);
    report.numericKey = plan.numericKey;
    report.recordMode = plan.recordMode;
    report.textKeyValue = plan.textKeyValue;
    report.textKeyReason = plan.textKeyReason;
    return report;
}

std::vector<std::string> VariableNames(const TablePlan &plan, const NameRules &rules) {
    // Widths in bytes as the sav file stores them: a number has no segments.
    std::vector<std::size_t> bytes;
    if (rules.savDictionary) {
        bytes = plan.maxBytes;
        if (plan.numericKey)
            bytes[2] = 0;
    }
    std::vector<std::size_t> fixedBytes(bytes.begin(), bytes.begin() + (bytes.empty() ? 0 : kColumns));
    std::vector<std::string> names = {
        kRecfileName, kTimeName, KeyVariableName(plan.header[2], rules, fixedBytes), kFieldName, kNoteName};
    const char letter = ContinuationLetter(names, plan.continuations, bytes);
    for (std::size_t number = 1; number <= plan.continuations; ++number)
        names.push_back(ContinuationName(number, letter));
    return names;
}

} // namespace formats
} // namespace quentra
