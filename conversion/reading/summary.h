// SPDX-License-Identifier: MIT
// The summary of a conversion: notes, first and last note time, cases and
// the range of record numbers or key values.
#pragma once

#include "conversion/reading/entry_lines.h"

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

// The cases of a run and their range, as the summary shows them: the
// lowest and the highest record number or key value, a number in decimal
// (with "-" below 0), a key text as written.
struct CaseRange {
    std::size_t cases = 0;
    std::string lowest = "0";
    std::string highest = "0";
};

// The nine lines of the summary, each after a CR, for `notes` notes.
std::string BuildSummaryText(const SummaryInput &input, std::size_t notes, const CaseRange &range);

// The same from the record numbers of 16 bits (one element per output row,
// the header row's 0 first, at least two), which it sorts.
std::string BuildSummaryText(const SummaryInput &input, WordArray &recordNumbers);

} // namespace quentra
