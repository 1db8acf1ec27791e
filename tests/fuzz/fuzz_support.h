// SPDX-License-Identifier: MIT
// What both fuzz targets need: how a broken property ends the run, and a
// folder of their own for the files a run writes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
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
