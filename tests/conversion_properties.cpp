// SPDX-License-Identifier: MIT
#include "tests/conversion_properties.h"

#include "conversion/reading/entry_lines.h"

#include <cstdlib>

namespace quentra::test {

const char *BrokenProperty(std::size_t rowCount, const std::string &recordLabel, const std::string &output,
                           const std::string &summary) {
    if (rowCount < 2)
        return "at least the header row and one note";
    const std::string header =
        "recfile\ttime\t" +
        (recordLabel == EntryLineParser::kRecordLabel ? std::string("record") : recordLabel) +
        "\tfield\tnote\r\n";
    if (output.compare(0, header.size(), header) != 0)
        return "the header row of the mode comes first";
    std::size_t lines = 0;
    for (std::size_t begin = 0; begin < output.size(); ++lines) {
        std::size_t end = output.find("\r\n", begin);
        if (end == std::string::npos)
            return "every row ends in CR LF";
        std::size_t tabs = 0;
        for (std::size_t i = begin; i < end; ++i) {
            if (output[i] == '\r' || output[i] == '\n')
                return "no CR or LF inside a row";
            tabs += output[i] == '\t';
        }
        if (tabs < 4)
            return "every row has four TABs";
        begin = end + 2;
    }
    if (lines != rowCount)
        return "one line per row";
    std::size_t notesLine = summary.find("\r\r ");
    if (notesLine == std::string::npos ||
        std::strtoull(summary.c_str() + notesLine + 3, nullptr, 10) != lines - 1)
        return "the summary counts every note";
    return nullptr;
}

std::string WithLineFeedEnds(const std::string &notes) {
    std::string lf;
    lf.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (!(notes[i] == '\r' && i + 1 < notes.size() && notes[i + 1] == '\n'))
            lf += notes[i];
    return lf;
}

} // namespace quentra::test
