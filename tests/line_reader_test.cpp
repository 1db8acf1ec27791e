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

namespace {

// Hands out its bytes at most `step` at a time, as a pipe might.
class MemorySource : public ByteSource {
  public:
    MemorySource(std::string bytes, std::size_t step) : bytes_(std::move(bytes)), step_(step) {}
    std::size_t Read(char *buffer, std::size_t size) override {
        std::size_t n = std::min({size, step_, bytes_.size() - at_});
        bytes_.copy(buffer, n, at_);
        at_ += n;
        return n;
    }

  private:
    std::string bytes_;
    std::size_t step_;
    std::size_t at_ = 0;
};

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

} // namespace
