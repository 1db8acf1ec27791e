// SPDX-License-Identifier: MIT
// What both fuzz targets need: how a broken property ends the run, the
// input fed from memory and the output kept there, and a folder of their
// own for the files a writer still puts on disk.
#pragma once

#include "conversion/reading/line_reader.h"
#include "conversion/formats/output_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace quentra {
namespace test {

// Ends the run so that the fuzzer keeps the input that broke `property`.
[[noreturn]] inline void Broken(const char *property) {
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

inline void Check(bool holds, const char *property) {
    if (!holds)
        Broken(property);
}

// The fuzzer's bytes as the notes file, read where they lie: writing each
// input to a file and reading it back would cost more than converting it.
class MemorySource : public ByteSource {
  public:
    MemorySource(const char *bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    std::size_t Read(char *buffer, std::size_t size) override {
        const std::size_t n = std::min(size, size_ - at_);
        if (n)
            std::memcpy(buffer, bytes_ + at_, n);
        at_ += n;
        return n;
    }

  private:
    const char *bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// An output kept in memory, checking that a writer opens, writes and
// closes it in that order.
class MemoryOutput : public OutputWriter {
  public:
    std::string bytes;
    bool open = false;
    bool closed = false;
    void Open(const std::string &) override {
        Check(!open, "a writer opens its output once");
        open = true;
    }
    void Write(std::string_view more) override {
        Check(open && !closed, "a writer writes only to an open output");
        bytes.append(more);
    }
    void Close() override {
        Check(open && !closed, "a writer closes an open output once");
        closed = true;
    }
};

// A folder for this process's files, in memory where the system offers it:
// the fuzzer writes thousands of files a second.
inline const std::string &FuzzFolder(const char *prefix) {
    static const std::string folder = [prefix] {
        std::error_code error;
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::filesystem::path path = base / (prefix + std::to_string(std::random_device()()));
        std::filesystem::create_directories(path, error);
        if (error)
            Broken("a temporary folder");
        return path.string();
    }();
    return folder;
}

} // namespace test
} // namespace quentra
