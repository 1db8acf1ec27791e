// SPDX-License-Identifier: MIT
// A format's output buffer, whose full megabytes a thread of its own
// writes: every byte reaches the sink once and in order, a failure of a
// write on that thread is thrown on the writer's, and nothing is written
// after it.

#include "conversion/formats/sink_buffer.h"
#include "conversion/platform/failures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quentra {
namespace formats {
namespace {

class Recorded : public OutputWriter {
  public:
    explicit Recorded(std::size_t failAt = 0) : failAt_(failAt) {}
    void Open(const std::string &) override {}
    void Write(std::string_view bytes) override {
        if (++writes == failAt_)
            throw IoFailure(ENOSPC, "No space left on device");
        text.append(bytes);
    }
    void Close() override {}
    std::string text;
    std::size_t writes = 0;

  private:
    std::size_t failAt_;
};

// Pieces of many sizes, some larger than the buffer, through Put and
// through Room and Used.
std::string Pieces(SinkBuffer &buffer) {
    std::string all;
    for (std::size_t i = 0; i < 3000; ++i) {
        const std::size_t size = i % 500 == 7 ? (std::size_t{3} << 20) : i * 37 % 5000;
        std::string piece(size, static_cast<char>('a' + i % 26));
        if (!piece.empty())
            piece[0] = static_cast<char>(i % 256);
        all += piece;
        if (i % 2) {
            buffer.Put(piece);
        } else {
            char *at = buffer.Room(piece.size() + 10);
            piece.copy(at, piece.size());
            buffer.Used(at + piece.size());
        }
    }
    return all;
}

TEST(SinkBufferTest, EveryByteOnceAndInOrder) {
    Recorded sink;
    SinkBuffer buffer(sink);
    const std::string all = Pieces(buffer);
    buffer.Flush();
    EXPECT_GT(sink.writes, 5u); // written in several pieces, on the thread
    EXPECT_EQ(all.size(), sink.text.size());
    EXPECT_TRUE(all == sink.text);
    // Flushing again writes nothing more.
    buffer.Flush();
    EXPECT_TRUE(all == sink.text);
}

TEST(SinkBufferTest, AFailureOnTheWritingThreadIsThrownAndEndsTheWriting) {
    for (std::size_t failAt : {1u, 2u, 5u}) {
        Recorded sink(failAt);
        SinkBuffer buffer(sink);
        bool thrown = false;
        try {
            Pieces(buffer);
            buffer.Flush();
        } catch (const IoFailure &failure) {
            thrown = true;
            EXPECT_EQ(ENOSPC, failure.ErrorNumber());
        }
        EXPECT_TRUE(thrown) << failAt;
        // Nothing after the failed write.
        EXPECT_EQ(failAt, sink.writes) << failAt;
    }
}

TEST(SinkBufferTest, DroppedWhileWriting) {
    Recorded sink;
    {
        SinkBuffer buffer(sink);
        Pieces(buffer);
    } // no Flush: the write under way ends, the rest is not written
    EXPECT_GT(sink.writes, 0u);
}

} // namespace
} // namespace formats
} // namespace quentra
