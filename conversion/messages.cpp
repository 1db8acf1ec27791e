// SPDX-License-Identifier: MIT
#include "conversion/messages.h"

#include "conversion/formats/output_formats.h"

#include <cstddef>

namespace quentra {

namespace {

// Each stop's sentence, written once. The message box names the notes file
// on a line of its own: before the sentence, as its subject, after "File"
// in double quotes; or at the sentence's end, before its closing mark. The
// converter's one line follows the file's name and ": ", so it is the
// sentence alone, begun in lower case. Both forms end with
// kConversionStopped, the box's on a line of its own after an empty one.
enum class NamePlace { Subject, End };

struct StopText {
    Stop stop;
    NamePlace name;
    const char *sentence;
};

constexpr StopText kStopTexts[] = {
    {Stop::NotNotesFile, NamePlace::Subject, "is not an original EpiData .not-file for data entry notes!"},
    {Stop::NoEntries, NamePlace::End, "There are no entries in the notes file!"},
};
constexpr std::size_t kStopCount = sizeof kStopTexts / sizeof kStopTexts[0];

constexpr char kConversionStopped[] = "Conversion stopped.";

std::size_t IndexOf(Stop stop) {
    for (std::size_t i = 0; i < kStopCount; ++i)
        if (kStopTexts[i].stop == stop)
            return i;
    return 0;
}

std::string LineOf(const StopText &text) {
    std::string line = text.sentence;
    if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z')
        line[0] = static_cast<char>(line[0] - 'A' + 'a');
    return line + " " + kConversionStopped;
}

// A description of the characters a format cannot hold, for the notice
// that reports them.
// The first byte of the notes file that stood for itself, as the notice's
// example: " (0xC3 as U+00C3)"; nothing where none is known.
std::string ExampleOfByte(int byte) {
    if (byte < 0 || byte > 0xFF)
        return std::string();
    const char digits[] = "0123456789ABCDEF";
    const std::string hex = {digits[byte >> 4], digits[byte & 0xF]};
    return " (0x" + hex + " as U+00" + hex + ")";
}

const char *Unholdable(formats::OutputFormat format) {
    return format == formats::OutputFormat::Xlsx ? "NUL and control characters" : "NUL";
}

// A record or key value as the notice names it: on one line, and a value
// of more than 40 characters cut after them.
std::string ShownValue(const std::string &utf8) { return OneLineText(utf8, 40); }

} // namespace

std::string OneLineText(const std::string &utf8, std::size_t maxCharacters) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(utf8[i]);
        if ((byte & 0xC0) != 0x80 && characters++ == maxCharacters)
            return shown + "...";
        if (byte >= 0x20 && byte != 0x7F) {
            shown += utf8[i];
        } else if (byte == '\r') {
            shown += "\\r";
        } else if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\t') {
            shown += "\\t";
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        }
    }
    return shown;
}

std::string StopMessage(Stop stop, const std::string &notesFileName) {
    const StopText &text = kStopTexts[IndexOf(stop)];
    const std::string sentence = text.sentence;
    if (text.name == NamePlace::Subject)
        return "File \"" + notesFileName + "\"\r" + sentence + "\r\r" + kConversionStopped;
    return sentence.substr(0, sentence.size() - 1) + " \r" + notesFileName + sentence.back() + "\r\r" +
           kConversionStopped;
}

const char *StopLine(Stop stop) {
    // Made once, and kept for the callers' pointers.
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> all;
        for (const StopText &text : kStopTexts)
            all.push_back(LineOf(text));
        return all;
    }();
    return lines[IndexOf(stop)].c_str();
}

std::string TableModesDifferText(const std::string &first, const std::string &second) {
    return "the notes files " + first + " and " + second +
           " identify their records differently (record numbers or key fields of other names), so their "
           "notes cannot share one table; nothing converted";
}

const char kTemporaryFolderName[] = "temporary folder ";

const char kOutputIsNotesFileText[] = "The output file is a notes file of this conversion; nothing converted";

std::vector<std::string> ConversionNotices(formats::OutputFormat format, const formats::FormatReport &report,
                                           bool commandLine) {
    std::vector<std::string> notices;
    if (report.replaced > 0)
        notices.push_back(std::to_string(report.replaced) +
                          (report.replaced == 1 ? " character" : " characters") + " that " +
                          formats::FormatName(format) + " cannot hold (" + Unholdable(format) +
                          ") written as U+FFFD");
    if (report.undefined > 0)
        notices.push_back(std::to_string(report.undefined) + (report.undefined == 1 ? " byte" : " bytes") +
                          " that " + report.codePage +
                          " does not define written as the character of the same number" +
                          ExampleOfByte(report.firstUndefined));
    if (report.continuedNotes > 0)
        notices.push_back(std::to_string(report.continuedNotes) +
                          (report.continuedNotes == 1 ? " note" : " notes") +
                          " longer than one cell continued in further note columns");
    if (!report.defaultCodePage.empty())
        notices.push_back("bytes above 127 read in code page " + report.defaultCodePage +
                          ", the default here" + (commandLine ? " (-e names another)" : ""));
    // Last, after the notices the JSON summary lists by kind in this order.
    if (report.textKeyReason)
        notices.push_back(std::string(report.recordMode ? "record" : "key") + " column written as text: " +
                          (report.textKeyValue.empty() ? "a value" : ShownValue(report.textKeyValue)) + " " +
                          report.textKeyReason);
    return notices;
}

const char kWaitingForOutput[] = "another program holds the file; waiting until it releases it";

std::string EarlierRunCutOffText(const std::string &keptPath, bool putBack) {
    return std::string("an earlier run was cut off; the previous output ") +
           (putBack ? "was put back from " : "is kept in ") + keptPath;
}

const char kOutOfMemory[] = "Out of memory.";

} // namespace quentra
