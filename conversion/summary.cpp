// SPDX-License-Identifier: MIT
#include "conversion/summary.h"

#include <algorithm>
#include <cstdint>

namespace quentra {

namespace {

// From this many words on, sorting by bytes beats comparing.
const std::size_t kByBytesFrom = 1 << 16;

// Sorts words by their high byte, then each run of one high byte by its low
// byte: linear, in place, with 256 counters at a time on the stack.
void SortByBytes(std::uint16_t *first, std::size_t count) {
    // Group the words by high byte: each group's next free place, then
    // every word swapped into its group until the group is full.
    std::size_t next[256] = {};
    for (std::size_t i = 0; i < count; ++i)
        ++next[first[i] >> 8];
    std::size_t end[256];
    std::size_t at = 0;
    for (unsigned high = 0; high < 256; ++high) {
        std::size_t size = next[high];
        next[high] = at;
        at += size;
        end[high] = at;
    }
    for (unsigned high = 0; high < 256; ++high) {
        while (next[high] < end[high]) {
            std::uint16_t word = first[next[high]];
            unsigned home = word >> 8u;
            if (home == high)
                ++next[high];
            else
                std::swap(first[next[home]++], first[next[high]]);
        }
    }
    // Within a group only the low byte differs: counting it is sorting it.
    std::size_t begin = 0;
    for (unsigned high = 0; high < 256; ++high) {
        std::size_t counts[256] = {};
        for (std::size_t i = begin; i < end[high]; ++i)
            ++counts[first[i] & 0xFFu];
        std::uint16_t *out = first + begin;
        for (unsigned low = 0; low < 256; ++low)
            out = std::fill_n(out, counts[low], static_cast<std::uint16_t>(high << 8 | low));
        begin = end[high];
    }
}

} // namespace

void SortWords(WordArray &words, std::ptrdiff_t highestIndex) {
    if (highestIndex <= 0 || words.empty())
        return;
    const std::size_t end = std::min(static_cast<std::size_t>(highestIndex) + 1, words.size());
    if (std::is_sorted(words.data(), words.data() + end))
        return; // as a run hands them over
    if (end < kByBytesFrom)
        std::sort(words.data(), words.data() + end); // introsort: O(n log n) at worst, in place
    else
        SortByBytes(words.data(), end);
}

std::string BuildSummaryText(const SummaryInput &input, WordArray &recordNumbers) {
    const std::size_t rowCount = recordNumbers.size();
    // Never called with fewer than two rows; should it be, it reads nothing
    // out of range and reports no notes.
    const std::size_t notes = rowCount > 0 ? rowCount - 1 : 0;
    const std::uint16_t none = 0;
    std::string text;
    text.append("\r EpiData .rec-file: ").append(input.recFileName).append("\r\r ");
    text.append(std::to_string(notes)).append(notes == 1 ? " note" : " notes").append("\r ");
    text.append("First note: ").append(input.firstNoteTime).append("\r ");
    text.append("Last note:  ").append(input.lastNoteTime).append("\r\r ");

    SortWords(recordNumbers, static_cast<std::ptrdiff_t>(rowCount) - 1);
    // The sorted numbers start with the header row's 0, so counting the
    // steps between neighbours counts the distinct nonzero numbers.
    unsigned cases = 0;
    for (std::size_t i = 0; i + 1 < rowCount; ++i)
        if (recordNumbers[i] != recordNumbers[i + 1])
            ++cases;
    text.append(std::to_string(cases)).append(cases == 1 ? " case" : " cases").append("\r ");

    if (input.recordLabel == EntryLineParser::kRecordLabel)
        text.append("Records from ");
    else
        text.append("\"").append(input.recordLabel).append("\" from ");
    text.append(std::to_string(rowCount > 1 ? recordNumbers[1] : none)).append(" (min) to ");
    text.append(std::to_string(rowCount > 0 ? recordNumbers[rowCount - 1] : none)).append(" (max)");
    return text;
}

} // namespace quentra
