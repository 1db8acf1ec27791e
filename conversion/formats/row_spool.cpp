// SPDX-License-Identifier: MIT
#include "conversion/formats/row_spool.h"

namespace quentra::formats {

namespace {
RowCells Cells(const std::array<std::string, kColumns> &held) {
    RowCells cells;
    for (std::size_t i = 0; i < kColumns; ++i)
        cells[i] = held[i];
    return cells;
}
} // namespace

RowSpool::RowSpool(RowCells header, bool recordMode) : recordMode_(recordMode) {
    for (std::size_t i = 0; i < kColumns; ++i)
        header_[i].assign(header[i]);
    Note(header);
}

RowSpool::~RowSpool() = default;

void RowSpool::Note(const RowCells &cells) {
    if (above127_)
        return;
    for (std::string_view cell : cells)
        for (char c : cell)
            if (static_cast<unsigned char>(c) > 127) {
                above127_ = true;
                return;
            }
}

void RowSpool::Add(const RowCells &cells) {
    for (std::string_view cell : cells) {
        cells_.append(cell);
        ends_.push_back(cells_.size());
    }
    Note(cells);
}

RowCells RowSpool::Header() const { return Cells(header_); }

void RowSpool::ForEach(const std::function<void(const RowCells &)> &visit, bool) const {
    RowCells row;
    std::size_t from = 0;
    for (std::size_t cell = 0; cell < ends_.size(); ++cell) {
        row[cell % kColumns] = std::string_view(cells_).substr(from, ends_[cell] - from);
        from = ends_[cell];
        if (cell % kColumns == kColumns - 1)
            visit(row);
    }
}

} // namespace quentra::formats
