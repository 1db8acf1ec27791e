// SPDX-License-Identifier: MIT
#include "conversion/platform/file_names.h"

#include <gtest/gtest.h>

using quentra::DefaultOutputFileName;
using quentra::SplitNotesFileName;

namespace {

struct SplitCase {
    const char *path;
    const char *folder;
    const char *name;
};

void ExpectSplits(const SplitCase *cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const SplitCase &c = cases[i];
        quentra::SplitFileName split = SplitNotesFileName(c.path);
        EXPECT_EQ(split.folder, c.folder) << c.path;
        EXPECT_EQ(split.name, c.name) << c.path;
        EXPECT_EQ(split.folder + split.name, c.path) << "the two parts make the whole";
    }
}

TEST(SplitNotesFileName, AtTheLastPlatformDelimiter) {
#ifdef _WIN32
    const SplitCase cases[] = {
        {"C:\\Data\\study.not", "C:\\Data\\", "study.not"},
        {"C:notes", "C:", "notes"},
        {"\\\\server\\share\\a.b.not", "\\\\server\\share\\", "a.b.not"},
        {"a.b.not", "", "a.b.not"},
        {"C:\\Data/sub/study.not", "C:\\", "Data/sub/study.not"},
        // UTF-8: Greek, Cyrillic, Chinese and an emoji, whose bytes are
        // never a delimiter.
        {"C:\\\xCE\xA9\xD0\x94\\\xE7\xA0\x94\xF0\x9F\x93\x8B.not", "C:\\\xCE\xA9\xD0\x94\\",
         "\xE7\xA0\x94\xF0\x9F\x93\x8B.not"},
        {"", "", ""},
    };
#else
    const SplitCase cases[] = {
        {"/home/ann/Data/study.not", "/home/ann/Data/", "study.not"},
        {"/notes", "/", "notes"},
        {"a.b.not", "", "a.b.not"},
        {"Data/", "Data/", ""},
        {"C:\\Data\\study.not", "", "C:\\Data\\study.not"},
        {"", "", ""},
    };
#endif
    ExpectSplits(cases, sizeof cases / sizeof cases[0]);
}

TEST(DefaultOutputFileName, AppendsTxtToTheWholeName) {
    EXPECT_EQ(DefaultOutputFileName("C:\\Data\\study.not"), "C:\\Data\\study.not.txt");
    EXPECT_EQ(DefaultOutputFileName("/data/notes"), "/data/notes.txt");
    EXPECT_EQ(DefaultOutputFileName("a.b.not"), "a.b.not.txt");
}

} // namespace
