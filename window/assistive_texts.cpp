// SPDX-License-Identifier: MIT
#include "window/assistive_texts.h"

#include "window/window_texts.h"

#include <vector>

namespace quentra {
namespace main_window {

namespace {

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\r')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

std::string Trimmed(const std::string &line) {
    const std::string::size_type first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// A line of the summary that counts: "11 notes", "1 case".
bool IsCount(const std::string &line, const char *one, const char *many) {
    const std::string::size_type digits = line.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos)
        return false;
    const std::string unit = line.substr(digits);
    return unit == one || unit == many;
}

} // namespace

std::string SummaryGist(const std::string &summary) {
    // The summary's own lines: the data file's name, which could read like
    // a count, is on line 1; the notes on line 3 and the cases on line 7.
    const std::vector<std::string> lines = Lines(summary);
    if (lines.size() == 9) {
        const std::string notes = Trimmed(lines[3]);
        const std::string cases = Trimmed(lines[7]);
        if (IsCount(notes, " note", " notes") && IsCount(cases, " case", " cases"))
            return notes + ", " + cases;
    }
    return StatusLine(summary);
}

std::string StatusLine(const std::string &message) {
    std::string line;
    for (const std::string &part : Lines(message)) {
        const std::string trimmed = Trimmed(part);
        if (trimmed.empty())
            continue;
        if (!line.empty())
            line += ' ';
        line += trimmed;
    }
    return line;
}

std::string ButtonDescription(Button button, const std::string &notesCaption,
                              const std::string &outputCaption) {
    const std::string notes = notesCaption.empty() ? std::string() : kNotesFileDescription + notesCaption;
    const std::string output = outputCaption.empty() ? std::string() : kOutputFileDescription + outputCaption;
    switch (button) {
    case Button::Button1:
        return notes;
    case Button::Button2:
        return output;
    case Button::Button3:
        return notes.empty() || output.empty() ? notes + output : notes + kDescriptionSeparator + output;
    case Button::Button4:
        break;
    }
    return std::string();
}

} // namespace main_window
} // namespace quentra
