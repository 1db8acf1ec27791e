// SPDX-License-Identifier: MIT
// The library's texts that are made from parts: each stop's message box and
// one-line form, byte for byte, around names that hold the bytes a text
// could be confused by (quotes, CR, NUL, a format directive).

#include "conversion/conversion.h"
#include "conversion/formats/output_formats.h"
#include "conversion/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace quentra {
namespace {

using namespace std::string_literals;

TEST(StopTexts, MessageBoxAroundTheNameAndOneLineWithoutIt) {
    const std::string names[] = {"C:\\notes\\clinic.not", "",           "a \"quoted\" name",
                                 "line\rbreak",           "nul\0byte"s, "%s%d.not"};
    for (const std::string &name : names) {
        EXPECT_EQ(StopMessage(Stop::NotNotesFile, name),
                  "File \"" + name +
                      "\"\ris not an original EpiData .not-file for data entry notes!\r\rConversion stopped.")
            << name;
        EXPECT_EQ(StopMessage(Stop::NoEntries, name),
                  "There are no entries in the notes file \r" + name + "!\r\rConversion stopped.")
            << name;
    }
    EXPECT_STREQ(StopLine(Stop::NotNotesFile),
                 "is not an original EpiData .not-file for data entry notes! Conversion stopped.");
    EXPECT_STREQ(StopLine(Stop::NoEntries), "there are no entries in the notes file! Conversion stopped.");
    // Callers keep the pointer: it stays the same text.
    EXPECT_EQ(StopLine(Stop::NoEntries), StopLine(Stop::NoEntries));
}

// The notice of a record or key column kept as text names the value on one
// line: control characters escaped, a long value cut after 40 characters.
TEST(ConversionNoticeTexts, TextKeyNamesItsValueOnOneLine) {
    struct {
        bool recordMode;
        std::string value;
        const char *reason;
        std::string notice;
    } cases[] = {
        {true, "1234567890123456789", "has more than 15 digits",
         "record column written as text: 1234567890123456789 has more than 15 digits"},
        {false, "007", "has a leading zero", "key column written as text: 007 has a leading zero"},
        {false, "", "is empty", "key column written as text: a value is empty"},
        {false, "A\tB\r\n\x1B\0"s, "is not a whole number",
         "key column written as text: A\\tB\\r\\n\\x1B\\x00 is not a whole number"},
        {false, std::string(40, 'x'), "is not a whole number",
         "key column written as text: " + std::string(40, 'x') + " is not a whole number"},
        {false, std::string(39, 'x') + "\xC3\xA4\xC3\xA4", "is not a whole number",
         "key column written as text: " + std::string(39, 'x') + "\xC3\xA4... is not a whole number"},
    };
    for (const auto &c : cases) {
        formats::FormatReport report;
        report.recordMode = c.recordMode;
        report.textKeyValue = c.value;
        report.textKeyReason = c.reason;
        for (bool commandLine : {true, false})
            EXPECT_EQ(ConversionNotices(formats::OutputFormat::Sav, report, commandLine),
                      std::vector<std::string>{c.notice})
                << c.notice;
    }
    // A column of numbers, and csv, which has no types: no notice.
    EXPECT_TRUE(ConversionNotices(formats::OutputFormat::Xlsx, formats::FormatReport(), true).empty());
}

} // namespace
} // namespace quentra
