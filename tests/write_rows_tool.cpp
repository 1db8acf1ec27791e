// SPDX-License-Identifier: MIT
// Writes a table format from rows given cell by cell, so that a test can
// read the output back with other programs and compare it with the cells
// it wrote by hand, TABs and line ends inside cells included.
//
// Usage: write-rows FORMAT CODEPAGE ROWS OUTPUT
// ROWS: "record" or "key", LF, then the header and every row as five cells,
// each written as its length in bytes, ":", and its bytes.
// Prints "replaced N continued M", then each notice the converter would
// give after "notice: ".

#include "conversion/formats/output_formats.h"
#include "conversion/formats/rows.h"
#include "conversion/messages.h"
#include "conversion/replacing_output.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using quentra::formats::kColumns;
using quentra::formats::RowCells;

class GivenRows : public quentra::formats::Rows {
  public:
    explicit GivenRows(const std::string &bytes) : bytes_(bytes) {
        std::size_t at = bytes_.find('\n');
        recordMode_ = bytes_.compare(0, at, "record") == 0;
        ++at;
        while (at < bytes_.size()) {
            RowCells cells;
            for (std::size_t i = 0; i < kColumns; ++i) {
                std::size_t colon = bytes_.find(':', at);
                std::size_t length = std::stoul(bytes_.substr(at, colon - at));
                cells[i] = std::string_view(bytes_).substr(colon + 1, length);
                at = colon + 1 + length;
            }
            rows_.push_back(cells);
        }
    }
    RowCells Header() const override { return rows_.at(0); }
    bool RecordMode() const override { return recordMode_; }
    std::size_t Count() const override { return rows_.size() - 1; }
    void ForEach(const std::function<void(const RowCells &)> &visit, bool) const override {
        for (std::size_t i = 1; i < rows_.size(); ++i)
            visit(rows_[i]);
    }

  private:
    std::string bytes_;
    bool recordMode_ = true;
    std::vector<RowCells> rows_;
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: write-rows FORMAT CODEPAGE ROWS OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    GivenRows rows(std::string(std::istreambuf_iterator<char>(in), {}));
    auto format = quentra::formats::ParseOutputFormat(argv[1]);
    if (!format)
        return 2;
    if (!quentra::formats::FormatAvailable(*format)) {
        std::printf("unavailable\n");
        return 77;
    }
    try {
        quentra::formats::CodePage codePage = quentra::formats::CodePage::Named(argv[2]);
        quentra::ReplacingFileOutput output;
        quentra::formats::FormatReport report =
            quentra::formats::WriteRows(*format, codePage, rows, output, argv[4]);
        std::printf("replaced %zu continued %zu\n", report.replaced, report.continuedNotes);
        for (const std::string &notice : quentra::ConversionNotices(*format, report, true))
            std::printf("notice: %s\n", notice.c_str());
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "write-rows: %s\n", failure.what());
        return 1;
    }
    return 0;
}
