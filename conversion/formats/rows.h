// SPDX-License-Identifier: MIT
// The rows of a converted notes file with their five columns, as the parser
// found them, for the table formats.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

namespace quentra {
namespace formats {

constexpr std::size_t kColumns = 5;
// One row's five columns as the parser found them: the notes file's own bytes.
using RowCells = std::array<std::string_view, kColumns>;

// The rows of a converted notes file, as the table formats take them.
class Rows {
  public:
    virtual ~Rows() = default;
    virtual RowCells Header() const = 0;   // recfile, time, "record" or key field name, field, note
    virtual bool RecordMode() const = 0;   // records identified by record number (else by a key field)
    virtual std::size_t Count() const = 0; // note rows, header not counted
    // Calls visit(cells) for every note row in file order. Writers may make several passes;
    // on the pass with `last` true the source may free rows already visited.
    virtual void ForEach(const std::function<void(const RowCells &)> &visit, bool last) const = 0;
};

} // namespace formats
} // namespace quentra
