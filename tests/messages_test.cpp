// SPDX-License-Identifier: MIT
// The library's texts that are made from parts: each stop's message box and
// one-line form, byte for byte, around names that hold the bytes a text
// could be confused by (quotes, CR, NUL, a format directive).

#include "conversion/conversion.h"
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

} // namespace
} // namespace quentra
