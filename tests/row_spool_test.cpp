// SPDX-License-Identifier: MIT
// The row spool: rows written to a file on disk and read back as the table
// formats read them, byte for byte, and nothing left behind.
#include "conversion/formats/row_spool.h"
#include "conversion/platform/failures.h"
#include "conversion/platform/spool_file.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quentra;
using formats::RowCells;
using formats::RowSpool;

namespace {

using Row = std::array<std::string, formats::kColumns>;

RowCells Cells(const Row &row) {
    RowCells cells;
    for (std::size_t i = 0; i < row.size(); ++i)
        cells[i] = row[i];
    return cells;
}

std::vector<Row> ReadBack(const RowSpool &spool, bool last) {
    std::vector<Row> rows;
    spool.ForEach(
        [&](const RowCells &cells) {
            Row row;
            for (std::size_t i = 0; i < cells.size(); ++i)
                row[i].assign(cells[i]);
            rows.push_back(row);
        },
        last);
    return rows;
}

// Points the temporary folder at `folder` for its lifetime.
class TemporaryFolderAt {
  public:
    explicit TemporaryFolderAt(const std::string &folder) {
        const char *old = std::getenv(kName);
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        Set(folder);
    }
    ~TemporaryFolderAt() { Set(hadOld_ ? old_ : std::string()); }

  private:
#ifdef _WIN32
    static constexpr const char *kName = "TMP";
    static void Set(const std::string &value) { _putenv_s(kName, value.c_str()); }
#else
    static constexpr const char *kName = "TMPDIR";
    static void Set(const std::string &value) {
        if (value.empty())
            unsetenv(kName);
        else
            setenv(kName, value.c_str(), 1);
    }
#endif
    bool hadOld_ = false;
    std::string old_;
};

std::size_t EntriesIn(const std::string &folder) {
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(folder); it != std::filesystem::directory_iterator();
         ++it)
        ++n;
    return n;
}

TEST(RowSpoolTest, RowsComeBackByteForByteOnEveryPass) {
    std::string allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes += static_cast<char>(b);
    std::string big(3 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) % 251);
    const Row header = {"recfile", "time", std::string("K\xE9Y\0", 4), "field", "note"};
    std::vector<Row> rows = {
        {"", "", "", "", ""},
        {"a.rec", "12.05.04 09:41", "1", "A", allBytes},
        {std::string("\0\0", 2), "\xFF", std::string(1, '\0'), "\x80", std::string("x\0y", 3)},
        {"b.rec", "t", "2", "B", big},
        {"", "", "", "", std::string(127, 'a')},
        {"", "", "", "", std::string(128, 'b')},
        {std::string(16383, 'c'), "", "", "", std::string(16384, 'd')},
        {"", "", "", "", big + "tail"},
    };
    // Many short rows after the long ones, crossing the read buffer's edges
    // at every offset.
    for (int i = 0; i < 60000; ++i)
        rows.push_back({"r.rec", std::to_string(i), std::string(static_cast<std::size_t>(i % 300), 'n'),
                        i % 2 ? "F" : "", std::to_string(i * 31) + "\t\r\n"});
    RowSpool spool(Cells(header), false);
    for (const Row &row : rows)
        spool.Add(Cells(row));
    EXPECT_EQ(spool.Count(), rows.size());
    EXPECT_FALSE(spool.RecordMode());
    RowCells gotHeader = spool.Header();
    for (std::size_t i = 0; i < header.size(); ++i)
        EXPECT_EQ(gotHeader[i], header[i]) << i;
    EXPECT_TRUE(ReadBack(spool, false) == rows) << "first pass";
    EXPECT_TRUE(ReadBack(spool, false) == rows) << "second pass";
    EXPECT_TRUE(ReadBack(spool, true) == rows) << "last pass";
    EXPECT_EQ(spool.Count(), rows.size());
}

TEST(RowSpoolTest, AnEmptySpoolHasItsHeaderAndNoRows) {
    RowSpool spool({"recfile", "time", "record", "field", "note"}, true);
    EXPECT_EQ(spool.Count(), 0u);
    EXPECT_TRUE(spool.RecordMode());
    EXPECT_EQ(spool.Header()[2], "record");
    EXPECT_TRUE(ReadBack(spool, true).empty());
}

TEST(RowSpoolTest, RowsAddedBetweenPassesComeInTheNextPass) {
    RowSpool spool({"recfile", "time", "record", "field", "note"}, true);
    spool.Add({"a", "b", "1", "c", "first"});
    EXPECT_EQ(ReadBack(spool, false).size(), 1u);
    spool.Add({"a", "b", "2", "c", "second"});
    std::vector<Row> back = ReadBack(spool, true);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1][4], "second");
}

TEST(RowSpoolTest, AnyByteAbove127) {
    const struct {
        const char *what;
        Row header;
        std::vector<Row> rows;
        bool expected;
    } cases[] = {
        {"ASCII only",
         {"r", "t", "k", "f", "n"},
         {{"a", "b", "c", "d", std::string("\x7F\0\x01", 3)}},
         false},
        {"no rows", {"r", "t", "k", "f", "n"}, {}, false},
        {"in the header", {"r", "t", "k\xC3\xA9", "f", "n"}, {{"a", "b", "c", "d", "e"}}, true},
        {"0x80 in a time", {"r", "t", "k", "f", "n"}, {{"a", "\x80", "c", "d", "e"}}, true},
        {"0xFF deep in a long note, last row",
         {"r", "t", "k", "f", "n"},
         {{"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", std::string(1000, 'x') + "\xFF" + "yz"}},
         true},
        {"0xFF in every position of a word",
         {"r", "t", "k", "f", "n"},
         {{"", "", "", "", std::string(13, ' ') + "\xFF"}},
         true},
    };
    for (const auto &c : cases) {
        RowSpool spool(Cells(c.header), true);
        for (const Row &row : c.rows)
            spool.Add(Cells(row));
        EXPECT_EQ(spool.AnyByteAbove127(), c.expected) << c.what;
    }
}

TEST(RowSpoolTest, NothingIsLeftInTheTemporaryFolder) {
    test::TempDir dir;
    TemporaryFolderAt at(dir.Path());
    {
        RowSpool spool({"recfile", "time", "record", "field", "note"}, true);
        for (int i = 0; i < 50000; ++i)
            spool.Add({"a.rec", "time", std::to_string(i), "F", std::string(100, 'n')});
        EXPECT_EQ(ReadBack(spool, false).size(), 50000u);
#ifndef _WIN32
        // Unnamed, or removed as soon as it was made.
        EXPECT_EQ(EntriesIn(dir.Path()), 0u) << "while in use";
#else
        // Named while in use, in the folder given, and removed on closing.
        EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "while in use";
#endif
    }
    EXPECT_EQ(EntriesIn(dir.Path()), 0u);
}

TEST(RowSpoolTest, AnUnusableTemporaryFolderNamedOrLeftForTheFallback) {
    // A temporary folder that cannot take a file: without a fallback the
    // failure names that folder; with one (the output's folder) the rows go
    // there, unnamed, and read back whole.
    struct Case {
        const char *what;
        std::string temporary; // below the test's folder
        bool makeFile;         // the name is a file, not a folder
    };
    const std::vector<Case> cases = {
        {"missing", "missing", false},
        {"a missing folder's child", "missing/deeper", false},
        {"a file", "plain", true},
    };
    for (const Case &c : cases) {
        test::TempDir dir;
        test::TempDir fallback; // made while the temporary folder is usable
        if (c.makeFile)
            test::WriteFile(dir.File(c.temporary), "not a folder");
        TemporaryFolderAt at(dir.File(c.temporary));
        try {
            RowSpool spool({"recfile", "time", "record", "field", "note"}, true);
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const platform::TemporaryFolderFailure &failure) {
            // As the system gives it: on Windows with backslashes and one at the end.
            auto plain = [](std::string path) {
                for (char &ch : path)
                    if (ch == '\\')
                        ch = '/';
                while (!path.empty() && path.back() == '/')
                    path.pop_back();
                return path;
            };
            EXPECT_EQ(plain(failure.Folder()), plain(dir.File(c.temporary))) << c.what;
            EXPECT_NE(failure.ErrorNumber(), 0) << c.what;
        } catch (const IoFailure &failure) {
            ADD_FAILURE() << c.what << ": not named as the temporary folder's: " << failure.what();
        }
        {
            RowSpool spool({"recfile", "time", "record", "field", "note"}, true, fallback.Path());
            for (int i = 0; i < 3000; ++i)
                spool.Add({"a.rec", "time", std::to_string(i), "F", std::string(1000, 'n')});
            const std::vector<Row> rows = ReadBack(spool, true);
            ASSERT_EQ(rows.size(), 3000u) << c.what;
            EXPECT_EQ(rows[2999][2], "2999") << c.what;
#ifndef _WIN32
            EXPECT_EQ(EntriesIn(fallback.Path()), 0u) << c.what << ": unnamed in the fallback";
#else
            EXPECT_EQ(EntriesIn(fallback.Path()), 1u) << c.what << ": in the fallback while in use";
#endif
        }
        EXPECT_EQ(EntriesIn(fallback.Path()), 0u) << c.what;
    }
}

} // namespace
