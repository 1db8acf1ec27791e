// SPDX-License-Identifier: MIT
#include "conversion/formats/sink_buffer.h"

#include <system_error>

namespace quentra {
namespace formats {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

} // namespace

SinkBuffer::SinkBuffer(OutputWriter &sink) : sink_(sink), filling_(kBufferBytes, '\0') {}

SinkBuffer::~SinkBuffer() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SinkBuffer::WaitForWrite(std::unique_lock<std::mutex> &lock) {
    changed_.wait(lock, [this] { return !full_; });
    if (failure_)
        std::rethrow_exception(failure_);
}

void SinkBuffer::HandOn() {
    if (used_ == 0)
        return;
    if (!thread_.joinable() && !alone_) {
        try {
            thread_ = std::thread([this] { Writing(); });
        } catch (const std::system_error &) {
            alone_ = true; // no thread to be had (memory is short): written here
        }
    }
    if (alone_) {
        sink_.Write(std::string_view(filling_.data(), used_));
        used_ = 0;
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        WaitForWrite(lock);
        // The written buffer comes back as the one to fill.
        writing_.swap(filling_);
        writingBytes_ = used_;
        if (filling_.size() < kBufferBytes)
            filling_.resize(kBufferBytes);
        full_ = true;
    }
    used_ = 0;
    changed_.notify_all();
}

void SinkBuffer::Flush() {
    if (thread_.joinable()) {
        std::unique_lock<std::mutex> lock(mutex_);
        WaitForWrite(lock);
    }
    // The last bytes are written here, after those handed on.
    if (used_ > 0)
        sink_.Write(std::string_view(filling_.data(), used_));
    used_ = 0;
}

void SinkBuffer::Writing() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return full_ || ending_; });
        if (!full_)
            return;
        lock.unlock();
        std::exception_ptr failure;
        try {
            if (!failure_)
                sink_.Write(std::string_view(writing_.data(), writingBytes_));
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure)
            failure_ = failure;
        full_ = false;
        changed_.notify_all();
    }
}

} // namespace formats
} // namespace quentra
