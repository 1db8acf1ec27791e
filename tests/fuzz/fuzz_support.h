// SPDX-License-Identifier: MIT
// What both fuzz targets need: how a broken property ends the run, the
// input fed from memory and the output kept there, and a folder of their
// own for the files a writer still puts on disk.
#pragma once

#include "conversion/formats/output_writer.h"
#include "conversion/reading/line_reader.h"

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

// The temporary folder the user chose in TMPDIR, else /tmp (on Windows the
// system's, from TMP or TEMP), as every other test takes it: a fixed
// /dev/shm may be missing, read-only or not the user's (a build chroot
// binds a plain /dev). Who wants the scratch files in memory points TMPDIR
// there (scripts/fuzz.sh does, where it may).
inline std::filesystem::path TemporaryFolder() {
#ifdef _WIN32
    // The system's own rule: TMP, TEMP, USERPROFILE, the Windows folder.
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path(".") : folder;
#else
    const char *chosen = std::getenv("TMPDIR");
    return chosen && *chosen ? std::filesystem::path(chosen) : std::filesystem::path("/tmp");
#endif
}

// A folder of this process's own in the temporary folder, removed again
// when the process ends normally (the fuzzer's end, the replay's): a run
// that ends in a broken property keeps it, beside the input it keeps.
class OwnFolder {
  public:
    explicit OwnFolder(const char *prefix) {
        std::error_code error;
        std::random_device random;
        for (int tries = 0; tries < 100 && path_.empty(); ++tries) {
            std::filesystem::path path = TemporaryFolder() / (prefix + std::to_string(random()));
            if (std::filesystem::create_directory(path, error))
                path_ = path.string();
            else if (error)
                break;
        }
        if (path_.empty()) {
            std::fprintf(stderr, "no folder of its own in %s: %s\n", TemporaryFolder().string().c_str(),
                         error ? error.message().c_str() : "every name taken");
            Broken("a temporary folder (TMPDIR, else /tmp, writable)");
        }
    }
    ~OwnFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    OwnFolder(const OwnFolder &) = delete;
    OwnFolder &operator=(const OwnFolder &) = delete;
    const std::string &Path() const { return path_; }

  private:
    std::string path_;
};

inline const std::string &FuzzFolder(const char *prefix) {
    static const OwnFolder folder(prefix);
    return folder.Path();
}

} // namespace test
} // namespace quentra
