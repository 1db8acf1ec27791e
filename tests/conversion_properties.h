// SPDX-License-Identifier: MIT
// What every finished conversion must hold, whatever its input: shared by
// the fuzzer and the tests that convert random bytes.
#pragma once

#include <cstddef>
#include <string>

namespace quentra::test {

// The first property that a converted run breaks, or null when all hold:
// the header row of the reading mode first, one CR LF line per row with at
// least four TABs and no other CR or LF, and a summary that counts every
// note. `rowCount` and `recordLabel` are the parser's.
const char *BrokenProperty(std::size_t rowCount, const std::string &recordLabel, const std::string &output,
                           const std::string &summary);

// The notes with every CR LF made a lone LF: a notes file that must
// convert exactly as the original does.
std::string WithLineFeedEnds(const std::string &notes);

} // namespace quentra::test
