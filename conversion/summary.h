// SPDX-License-Identifier: MIT
// The summary of a conversion: notes, first and last note time, cases and
// the range of record numbers or key values.
#pragma once

#include "conversion/entry_lines.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quentra {

// Sorts elements 0 to `highestIndex` of `words` into ascending order, in
// place, allocating nothing and touching no other element. A highest index
// of 0 or less changes nothing; one beyond the array is cut to its end.
void SortWords(WordArray &words, std::ptrdiff_t highestIndex);

struct SummaryInput {
    std::string_view recFileName;
    std::string_view firstNoteTime;
    std::string_view lastNoteTime;
    std::string_view recordLabel; // EntryLineParser::kRecordLabel in record mode, else the key field
};

// The nine lines of the summary, each after a CR. Sorts `recordNumbers`
// (one element per output row, the header row's 0 first, at least two).
std::string BuildSummaryText(const SummaryInput &input, WordArray &recordNumbers);

} // namespace quentra
