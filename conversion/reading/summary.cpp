// SPDX-License-Identifier: MIT
#include "conversion/reading/summary.h"

#include <algorithm>
#include <cstdint>

namespace quentra {

void SortWords(WordArray &words, std::ptrdiff_t highestIndex) {
    if (highestIndex <= 0 || words.empty())
        return;
    const std::size_t end = std::min(static_cast<std::size_t>(highestIndex) + 1, words.size());
    // A conversion hands the numbers over in order, gathered from counts of
    // each value, so the check is all a run pays; anything else gets the
    // library's introsort: O(n log n) at worst, in place.
    if (!std::is_sorted(words.data(), words.data() + end))
        std::sort(words.data(), words.data() + end);
}

std::string BuildSummaryText(const SummaryInput &input, std::size_t notes, const CaseRange &range) {
    std::string text;
    text.append("\r EpiData .rec-file: ").append(input.recFileName).append("\r\r ");
    text.append(std::to_string(notes)).append(notes == 1 ? " note" : " notes").append("\r ");
    text.append("First note: ").append(input.firstNoteTime).append("\r ");
    text.append("Last note:  ").append(input.lastNoteTime).append("\r\r ");
    text.append(std::to_string(range.cases)).append(range.cases == 1 ? " case" : " cases").append("\r ");
    if (input.recordLabel == EntryLineParser::kRecordLabel)
        text.append("Records from ");
    else
        text.append("\"").append(input.recordLabel).append("\" from ");
    text.append(range.lowest).append(" (min) to ");
    text.append(range.highest).append(" (max)");
    return text;
}

std::string BuildSummaryText(const SummaryInput &input, WordArray &recordNumbers) {
    const std::size_t rowCount = recordNumbers.size();
    // Never called with fewer than two rows; should it be, it reads nothing
    // out of range and reports no notes.
    const std::size_t notes = rowCount > 0 ? rowCount - 1 : 0;
    SortWords(recordNumbers, static_cast<std::ptrdiff_t>(rowCount) - 1);
    // The sorted numbers start with the header row's 0, so counting the
    // steps between neighbours counts the distinct nonzero numbers.
    CaseRange range;
    for (std::size_t i = 0; i + 1 < rowCount; ++i)
        if (recordNumbers[i] != recordNumbers[i + 1])
            ++range.cases;
    if (rowCount > 1)
        range.lowest = std::to_string(recordNumbers[1]);
    if (rowCount > 0)
        range.highest = std::to_string(recordNumbers[rowCount - 1]);
    return BuildSummaryText(input, notes, range);
}

} // namespace quentra
