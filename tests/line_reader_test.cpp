// SPDX-License-Identifier: MIT
#include "conversion/reading/entry_scan.h"
#include "conversion/reading/line_reader.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using quentra::ByteSource;
using quentra::ByteStore;
using quentra::ChunkLines;
using quentra::ChunkReader;
using quentra::LineReader;
using quentra::test::Bytes;
using quentra::test::MemorySource;

namespace {

// The lines one by one across chunks.
std::vector<std::string> Lines(const std::string &bytes, std::size_t chunkSize, std::size_t step) {
    MemorySource source(bytes, step);
    ChunkReader chunks(source, chunkSize);
    ByteStore chunk;
    LineReader reader(chunks, chunk);
    std::vector<std::string> lines;
    while (!reader.AtEnd())
        lines.emplace_back(reader.ReadLine());
    EXPECT_EQ(reader.ReadLine(), "") << "reading at the end yields an empty line";
    return lines;
}

// The lines chunk by chunk, as the threads of a run take them: every
// chunk holds whole lines, so the lines are the same.
std::vector<std::string> LinesOfChunks(const std::string &bytes, std::size_t chunkSize, std::size_t step) {
    MemorySource source(bytes, step);
    ChunkReader chunks(source, chunkSize);
    ByteStore chunk;
    std::vector<std::string> lines;
    while (chunks.Next(chunk)) {
        EXPECT_GT(chunk.Size(), 0u);
        ChunkLines inChunk(chunk);
        while (!inChunk.UsedUp() && !inChunk.AtCtrlZ())
            lines.emplace_back(inChunk.ReadLine());
        if (inChunk.AtCtrlZ())
            chunks.Stop();
    }
    EXPECT_TRUE(chunks.UsedUp());
    return lines;
}

struct LineCase {
    const char *name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(LineReader, LineEndsCarriageReturnsAndCtrlZ) {
    const LineCase cases[] = {
        {"LF", "a\nbc\n", {"a", "bc"}},
        {"CR LF", "a\r\nbc\r\n", {"a", "bc"}},
        {"last line without line end", "a\nbc", {"a", "bc"}},
        {"empty lines", "a\n\n\nb\n", {"a", "", "", "b"}},
        {"empty file", "", {}},
        {"lone CR is dropped", "a\rb\n", {"ab"}},
        {"CR-only line ends make one line", "a\rb\rc\r", {"abc"}},
        {"CR CR LF", "a\r\r\n", {"a"}},
        {"CR at the very end", "a\r", {"a"}},
        {"Ctrl-Z at a line start ends the input",
         "a\n\x1A"
         "b\nc\n",
         {"a"}},
        {"Ctrl-Z as the first byte",
         "\x1A"
         "a\n",
         {}},
        {"Ctrl-Z inside a line is a byte",
         "a\x1A"
         "b\n",
         {"a\x1A"
          "b"}},
        {"NUL and high bytes pass",
         Bytes("\x00\xff\x80\n\xe9\x00\n"),
         {Bytes("\x00\xff\x80"), Bytes("\xe9\x00")}},
    };
    // Every chunk size and read size must give the same lines, so line
    // ends and CR LF pairs that straddle a read or a chunk are covered.
    for (const LineCase &c : cases)
        for (std::size_t chunkSize : {1, 2, 3, 5, 4096})
            for (std::size_t step : {1, 2, 4096}) {
                EXPECT_EQ(Lines(c.bytes, chunkSize, step), c.lines)
                    << c.name << ", chunk " << chunkSize << ", step " << step;
                EXPECT_EQ(LinesOfChunks(c.bytes, chunkSize, step), c.lines)
                    << c.name << ", in chunks of " << chunkSize << ", step " << step;
            }
}

TEST(FindLineEnd, FindsTheFirstLineFeedOrCarriageReturnAnywhere) {
    // Every place in texts a few blocks long, with bytes either side that
    // must not count: blanks, NUL, 0xFF, and the bytes next to LF and CR.
    for (std::size_t size = 0; size <= 48; ++size) {
        std::string text(size, ' ');
        for (std::size_t i = 0; i < size; ++i)
            text[i] = "x\0\xff\x0b\x0c\x0e\t"[i % 7];
        EXPECT_EQ(quentra::FindLineEnd(text.data(), text.data() + size), text.data() + size) << size;
        for (std::size_t at = 0; at < size; ++at) {
            for (char end : {'\n', '\r'}) {
                std::string marked = text;
                marked[at] = end;
                if (at + 1 < size)
                    marked[size - 1] = '\n'; // a later line end must not win
                EXPECT_EQ(quentra::FindLineEnd(marked.data(), marked.data() + size), marked.data() + at)
                    << "size " << size << ", at " << at;
            }
        }
    }
}

TEST(ScanLine, GivesTheFirstPlacesOfChosenBytesBeforeTheEnd) {
    // Texts of up to four blocks from a few bytes, the chosen ones, line
    // ends and others, against a plain search.
    const char chosen[quentra::FirstPlaces::kCount] = {'F', 'R', '('};
    std::uint32_t state = 12345;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::size_t size = next(65);
        std::string text(size, 'x');
        // One byte in four is a chosen byte, a blank or 0xFF, one in
        // twenty a line end, so that many texts run past a block.
        for (char &c : text)
            if (const std::uint32_t pick = next(20); pick < 5)
                c = "FR( \xff"[pick];
            else if (pick == 5)
                c = next(2) ? '\n' : '\r';
        const std::size_t end = std::min(text.find('\n'), std::min(text.find('\r'), size));
        quentra::FirstPlaces places;
        const char *found = quentra::ScanLine(text.data(), text.data() + size, chosen, places);
        ASSERT_EQ(found, text.data() + end) << round;
        for (std::size_t k = 0; k < quentra::FirstPlaces::kCount; ++k) {
            const std::size_t expected = text.find(chosen[k]);
            EXPECT_EQ(places.of[k], expected < end ? expected : std::string::npos) << round << ", byte " << k;
        }
    }
}

TEST(LineReader, LineLongerThanAChunk) {
    std::string line(100000, 'x');
    line[500] = '\r';
    std::string expected = line.substr(0, 500) + line.substr(501);
    EXPECT_EQ(Lines(line + "\r\nnext\r\n", 4096, 4096), (std::vector<std::string>{expected, "next"}));
}

TEST(ChunkReader, ChunksEndAfterALineFeedAndKeepTheirSize) {
    // Lines of 10 bytes in chunks of 25: two lines a chunk, and the start
    // of the third waits for the next chunk.
    std::string bytes;
    for (char c = 'a'; c < 'k'; ++c)
        bytes += std::string(9, c) + "\n";
    MemorySource source(bytes, 7);
    ChunkReader chunks(source, 25);
    ByteStore chunk;
    std::string joined;
    while (chunks.Next(chunk)) {
        EXPECT_EQ(chunk.Size(), 20u);
        EXPECT_EQ(chunk.View().back(), '\n');
        joined += chunk.View();
    }
    EXPECT_EQ(joined, bytes);
    EXPECT_FALSE(chunks.Next(chunk)) << "the end stays the end";
}

// The start of a file as a run reads it: the first line only when it
// begins with the mark, the second skipped, then the lines after it.
struct HeaderCase {
    const char *name;
    std::string bytes;
    std::size_t chunkSize;
    bool matches;
    std::string first;              // the whole first line, when it matches
    std::vector<std::string> after; // the lines after the second
    std::size_t mostRead;           // bytes read from the source at most, when it does not match
};

TEST(LineReader, FirstLineCheckedByItsStartAndSecondLineSkipped) {
    const std::string mark = "Data entry notes for ";
    const std::string crs(5000, '\r');
    const std::string longName(20000, 'n');
    const std::string longSecond(50000, 's');
    const std::vector<HeaderCase> cases = {
        {"short notes file", mark + "a.rec\r\n--\r\nx\r\n", 64, true, mark + "a.rec", {"x"}, 0},
        {"first line longer than a chunk",
         mark + longName + "\r\n--\nx\n",
         64,
         true,
         mark + longName,
         {"x"},
         0},
        {"stray CRs in the mark, in a long line",
         "Data\r entry notes for " + longName + "\nx\ny\n",
         64,
         true,
         mark + longName,
         {"y"},
         0},
        {"a chunk's worth of CRs before the mark",
         crs + mark + "a.rec\r\n--\r\nx\r\n",
         64,
         true,
         mark + "a.rec",
         {"x"},
         0},
        {"CR LF split between pieces of the second line",
         mark + "a\n" + std::string(63, 's') + "\r\nx\n",
         64,
         true,
         mark + "a",
         {"x"},
         0},
        {"second line longer than a chunk, with a stray CR",
         mark + "a\n" + longSecond + "\r" + longSecond + "\nx\n",
         64,
         true,
         mark + "a",
         {"x"},
         0},
        {"second line at the end of the file", mark + "a\n" + longSecond, 64, true, mark + "a", {}, 0},
        {"no second line", mark + "a", 64, true, mark + "a", {}, 0},
        {"Ctrl-Z after a long second line",
         mark + "a\n" + longSecond + "\n\x1Ax\n",
         64,
         true,
         mark + "a",
         {},
         0},
        {"long first line, not a notes file", std::string(100000, '\0'), 64, false, "", {}, 64},
        {"long first line, wrong letter case", "data entry notes for " + longName, 64, false, "", {}, 64},
        {"short first line, not a notes file", "Data entry\n" + longName, 64, false, "", {}, 64},
        {"CRs, then not the mark", crs + std::string(100000, 'x'), 64, false, "", {}, crs.size() + 64},
        {"the mark alone, short of the line end", mark.substr(0, 20), 64, false, "", {}, 64},
        {"the mark, then the end", mark, 64, true, mark, {}, 0},
        {"Ctrl-Z starts the second line", mark + "a\r\n\x1A\r\nx\r\n", 64, true, mark + "a", {"x"}, 0},
    };
    for (const HeaderCase &c : cases) {
        for (std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
            MemorySource source(c.bytes, step);
            ChunkReader chunks(source, c.chunkSize);
            ByteStore chunk;
            LineReader reader(chunks, chunk);
            bool matches = false;
            const std::string first(reader.AtEnd() ? std::string_view()
                                                   : reader.ReadLineStartingWith(mark, matches));
            EXPECT_EQ(matches, c.matches) << c.name << ", step " << step;
            if (!c.matches) {
                EXPECT_LE(source.BytesRead(), c.mostRead) << c.name << ", step " << step;
                continue;
            }
            EXPECT_EQ(first, c.first) << c.name << ", step " << step;
            reader.SkipLine();
            std::vector<std::string> after;
            while (!reader.AtEnd())
                after.emplace_back(reader.ReadLine());
            EXPECT_EQ(after, c.after) << c.name << ", step " << step;
        }
    }
}

TEST(LineReader, ASkippedLineIsNeverHeldWhole) {
    // A second line of 64 MB goes through chunks of 256 KiB: the chunk's
    // memory stays that of its first size (2 MiB) however long the line.
    const std::string mark = "Data entry notes for ";
    const std::string bytes = mark + "a\r\n" + std::string(std::size_t{64} << 20, 's') + "\r\nnext\r\n";
    MemorySource source(bytes, std::size_t{1} << 20);
    ChunkReader chunks(source, std::size_t{1} << 18);
    ByteStore chunk;
    LineReader reader(chunks, chunk);
    bool matches = false;
    ASSERT_FALSE(reader.AtEnd());
    EXPECT_EQ(reader.ReadLineStartingWith(mark, matches), mark + "a");
    reader.SkipLine();
    EXPECT_LE(chunk.Capacity(), std::size_t{2} << 20);
    EXPECT_EQ(reader.ReadLine(), "next");
}

TEST(LineReader, AnEndlessInputThatIsNoNotesFileIsRefusedAtOnce) {
    // /dev/zero as the notes file: its first 21 bytes decide.
    class Zeros : public ByteSource {
      public:
        std::size_t Read(char *buffer, std::size_t size) override {
            std::fill(buffer, buffer + size, '\0');
            read += size;
            return size;
        }
        std::size_t read = 0;
    } zeros;
    ChunkReader chunks(zeros, std::size_t{1} << 18);
    ByteStore chunk;
    LineReader reader(chunks, chunk);
    bool matches = true;
    ASSERT_FALSE(reader.AtEnd());
    EXPECT_EQ(reader.ReadLineStartingWith("Data entry notes for ", matches), "");
    EXPECT_FALSE(matches);
    EXPECT_LE(zeros.read, std::size_t{1} << 18);
}

} // namespace
