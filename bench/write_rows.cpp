// SPDX-License-Identifier: MIT
// Writes a table format from the rows of a tab-delimited output, held the
// way a conversion holds them (the bytes in large blocks, a small index a
// row), and frees each block once the writer's last pass has passed it:
// the peak memory of this program is that of the rows plus what the
// format's writer adds.
//
//   write-rows-bench FORMAT TSV OUTPUT

#include "conversion/formats/output_formats.h"
#include "conversion/formats/rows.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using quentra::formats::kColumns;
using quentra::formats::RowCells;

constexpr std::size_t kBlock = std::size_t{1} << 20;

class BlockRows : public quentra::formats::Rows {
  public:
    explicit BlockRows(std::FILE *file) {
        std::string pending;
        std::vector<char> buffer(kBlock);
        bool header = true;
        for (;;) {
            std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
            pending.append(buffer.data(), n);
            // Whole rows only in a block.
            std::size_t end = n == 0 ? pending.size() : pending.rfind("\r\n");
            if (end == std::string::npos || (end == 0 && n != 0))
                continue;
            if (n != 0)
                end += 2;
            // A block the size of the whole row once (a note that fills
            // the file), never a copy of it beside the gathered bytes.
            std::unique_ptr<std::string> block;
            if (end == pending.size()) {
                block = std::make_unique<std::string>(std::move(pending));
                pending = std::string();
            } else {
                block = std::make_unique<std::string>(pending.substr(0, end));
                pending.erase(0, end);
            }
            std::size_t at = 0;
            while (at < block->size()) {
                std::size_t lineEnd = block->find("\r\n", at);
                if (lineEnd == std::string::npos)
                    lineEnd = block->size();
                if (header)
                    header_ = block->substr(at, lineEnd - at);
                else
                    index_.push_back({static_cast<std::uint32_t>(blocks_.size()),
                                      static_cast<std::uint32_t>(at),
                                      static_cast<std::uint32_t>(lineEnd - at)});
                header = false;
                at = lineEnd + 2;
            }
            blocks_.push_back(std::move(block));
            if (n == 0)
                break;
        }
    }
    RowCells Header() const override { return Split(header_); }
    bool RecordMode() const override { return Split(header_)[2] == "record"; }
    std::size_t Count() const override { return index_.size(); }
    void ForEach(const std::function<void(const RowCells &)> &visit, bool last) const override {
        std::uint32_t current = 0;
        for (const Entry &entry : index_) {
            if (last && entry.block != current) {
                blocks_[current].reset();
                current = entry.block;
            }
            visit(Split(std::string_view(*blocks_[entry.block]).substr(entry.offset, entry.length)));
        }
    }

  private:
    struct Entry {
        std::uint32_t block, offset, length;
    };
    static RowCells Split(std::string_view line) {
        RowCells cells;
        for (std::size_t i = 0; i + 1 < kColumns; ++i) {
            std::size_t tab = line.find('\t');
            cells[i] = line.substr(0, tab);
            line.remove_prefix(tab == std::string_view::npos ? line.size() : tab + 1);
        }
        cells[kColumns - 1] = line;
        return cells;
    }
    std::string header_;
    mutable std::vector<std::unique_ptr<std::string>> blocks_;
    std::vector<Entry> index_;
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: write-rows-bench FORMAT TSV OUTPUT\n");
        return 2;
    }
    std::FILE *file = std::fopen(argv[2], "rb");
    if (!file)
        return 1;
    BlockRows rows(file);
    std::fclose(file);
    quentra::FileOutput output;
    try {
        quentra::formats::FormatReport report =
            quentra::formats::WriteRows(*quentra::formats::ParseOutputFormat(argv[1]),
                                        quentra::formats::CodePage::Windows1252(), rows, output, argv[3]);
        std::printf("rows %zu continued %zu\n", rows.Count(), report.continuedNotes);
    } catch (const quentra::formats::FormatFailure &failure) {
        std::printf("refused: %s\n", failure.what());
        return 3;
    }
    return 0;
}
