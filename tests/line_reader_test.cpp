#include "conversion/line_reader.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using quentra::ByteSource;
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

std::vector<std::string> Lines(const std::string &bytes, std::size_t bufferSize, std::size_t step) {
    MemorySource source(bytes, step);
    LineReader reader(source, bufferSize);
    std::vector<std::string> lines;
    while (!reader.AtEnd())
        lines.emplace_back(reader.ReadLine());
    EXPECT_EQ(reader.ReadLine(), "") << "reading at the end yields an empty line";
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
    // Every buffer and chunk size must give the same lines, so line ends
    // and CR LF pairs that straddle a refill are covered.
    for (const LineCase &c : cases)
        for (std::size_t bufferSize : {1, 2, 3, 5, 4096})
            for (std::size_t step : {1, 2, 4096})
                EXPECT_EQ(Lines(c.bytes, bufferSize, step), c.lines)
                    << c.name << ", buffer " << bufferSize << ", step " << step;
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

TEST(LineReader, LineLongerThanTheBuffer) {
    std::string line(100000, 'x');
    line[500] = '\r';
    std::string expected = line.substr(0, 500) + line.substr(501);
    EXPECT_EQ(Lines(line + "\r\nnext\r\n", 4096, 4096), (std::vector<std::string>{expected, "next"}));
}

} // namespace
