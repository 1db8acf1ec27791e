// SPDX-License-Identifier: MIT
// The rows of a converted notes file with their five columns, as the table
// formats take them: each column as the parser found it in the notes file,
// so that a TAB inside a column never moves the cells after it.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quentra {
namespace formats {

constexpr std::size_t kColumns = 5;

// One row's five columns as the parser found them: the notes file's own
// bytes (recfile, time, record number or key value, field, note).
using RowCells = std::array<std::string_view, kColumns>;

// The rows of a converted notes file, as the table formats take them.
class Rows {
  public:
    virtual ~Rows() = default;
    // "recfile", "time", "record" or the key field's name, "field", "note".
    virtual RowCells Header() const = 0;
    // Records are identified by their record number (else by a key field).
    virtual bool RecordMode() const = 0;
    // The note rows, the header row not counted.
    virtual std::size_t Count() const = 0;
    // Calls visit(cells) for every note row in file order; the cells last
    // until visit returns. Writers may make several passes; on the pass
    // with `last` true the source may free the rows already visited, and
    // no pass may follow it.
    virtual void ForEach(const std::function<void(const RowCells &)> &visit, bool last) const = 0;
    // Where a writer's own temporary files go when the system's temporary
    // folder is unusable or full: the output's folder; empty for none (an
    // output on standard output, rows held in memory).
    virtual std::string FallbackFolder() const { return std::string(); }
};

} // namespace formats
} // namespace quentra
