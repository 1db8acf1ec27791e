// SPDX-License-Identifier: MIT
// The rows of a conversion kept in a file on disk instead of in memory, so
// that the table formats, which pass over every row twice (once to measure
// the columns, once to write), need no more memory than the widest row
// whatever the size of the notes file.
#pragma once

#include "conversion/formats/above127_scan.h"
#include "conversion/formats/rows.h"
#include "conversion/platform/spool_file.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace quentra::formats {

class RowSpool : public Rows {
  public:
    // An unnamed temporary file in the temporary folder, or in
    // `fallbackFolder` where that one is unusable or full (SpoolFile);
    // throws IoFailure.
    RowSpool(RowCells header, bool recordMode,
             std::string fallbackFolder = std::string()); // header cells are copied
    ~RowSpool() override;
    RowSpool(const RowSpool &) = delete;
    RowSpool &operator=(const RowSpool &) = delete;

    // Appends one row in file order; the cells are copied (to the file).
    void Add(const RowCells &cells);
    // True when some byte above 127 occurs in any cell added so far (header included).
    bool AnyByteAbove127() const { return above127_.Count() > 0; }
    // How many bytes above 127 the cells hold, and the first cell that
    // holds one (its first bytes, enough for ExampleText in any code page).
    std::uint64_t BytesAbove127() const { return above127_.Count(); }
    const std::string &FirstCellAbove127() const { return above127_.FirstCell(); }
    RowCells Header() const override;
    bool RecordMode() const override { return recordMode_; }
    std::size_t Count() const override { return count_; }
    // Reads the rows back in order, one at a time; memory bounded by the widest row.
    void ForEach(const std::function<void(const RowCells &)> &visit, bool last) const override;
    std::string FallbackFolder() const override { return fallbackFolder_; }

  private:
    void Flush() const;
    void Put(const char *data, std::size_t size);

    std::array<std::string, kColumns> header_;
    bool recordMode_;
    std::string fallbackFolder_;
    std::size_t count_ = 0;
    Above127Scan above127_;
    // The file, what it holds up to `written_`, and the rows added since
    // then, written out when the buffer is full or a pass begins.
    mutable platform::SpoolFile file_;
    mutable std::uint64_t written_ = 0;
    mutable std::string pending_;
    mutable bool finished_ = false;
};

} // namespace quentra::formats
