// SPDX-License-Identifier: MIT
// The rows of a conversion to a table format, kept in the order they were
// read, for the writer's passes after reading.
//
// Stand-in kept in memory, with the interface of the spool on disk that
// replaces it.
#pragma once

#include "conversion/formats/rows.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace quentra::formats {

class RowSpool : public Rows {
  public:
    // Header cells are copied.
    RowSpool(RowCells header, bool recordMode);
    ~RowSpool() override;
    // Appends one row in file order; the cells are copied.
    void Add(const RowCells &cells);
    // True when some byte above 127 occurs in any cell added so far
    // (header included).
    bool AnyByteAbove127() const { return above127_; }
    RowCells Header() const override;
    bool RecordMode() const override { return recordMode_; }
    std::size_t Count() const override { return ends_.size() / kColumns; }
    // Reads the rows back in order, one at a time.
    void ForEach(const std::function<void(const RowCells &)> &visit, bool last) const override;

  private:
    using Held = std::array<std::string, kColumns>;
    void Note(const RowCells &cells);

    Held header_;
    bool recordMode_;
    bool above127_ = false;
    std::string cells_;             // every row's cells, one after another
    std::vector<std::size_t> ends_; // where each cell ends in cells_
};

} // namespace quentra::formats
