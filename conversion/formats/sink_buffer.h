// SPDX-License-Identifier: MIT
// Gathers a format's small writes into large ones for its sink, and hands
// each full buffer to a thread of its own that writes it while the next
// one fills: the decoding and the format's own work go on on one
// processor while the system copies the bytes out on the other. Where no
// thread can be started (memory short), it writes each buffer itself.
#pragma once

#include "conversion/formats/output_writer.h"

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quentra {
namespace formats {

class SinkBuffer {
  public:
    explicit SinkBuffer(OutputWriter &sink);
    // Waits for a write under way; a failure of it is dropped here (Flush
    // throws it).
    ~SinkBuffer();
    SinkBuffer(const SinkBuffer &) = delete;
    SinkBuffer &operator=(const SinkBuffer &) = delete;

    void Put(std::string_view bytes) {
        char *at = Room(bytes.size());
        std::memcpy(at, bytes.data(), bytes.size());
        Used(at + bytes.size());
    }
    // Where `bytes` bytes may be written, the bytes before it handed on
    // first where they would not fit; Used(end) then keeps what was.
    char *Room(std::size_t bytes) {
        if (filling_.size() - used_ < bytes) {
            HandOn();
            if (filling_.size() < bytes)
                filling_.resize(bytes);
        }
        return &filling_[used_];
    }
    void Used(const char *end) { used_ = static_cast<std::size_t>(end - filling_.data()); }
    // Writes out everything so far and returns once it is written; throws
    // the sink's failure (IoFailure), of this write or an earlier one.
    void Flush();

  private:
    // Hands the filled bytes to the writing thread, once it has written
    // the ones before them, and goes on in the other buffer.
    void HandOn();
    void WaitForWrite(std::unique_lock<std::mutex> &lock);
    void Writing();

    OutputWriter &sink_;
    std::string filling_; // its size is the room; the first used_ bytes are to be written
    std::size_t used_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string writing_; // its first writingBytes_ the thread writes, while `full_`
    std::size_t writingBytes_ = 0;
    bool full_ = false;
    bool ending_ = false;
    std::exception_ptr failure_;
    std::thread thread_; // started at the first hand-on
    bool alone_ = false; // no thread could be started: every write is the caller's
};

} // namespace formats
} // namespace quentra
