// SPDX-License-Identifier: MIT
// Replaces one output with new bytes through ReplacingOutputFile, for tests
// that run it under a shim or a signal: the conversion around it plays no
// part in how the output is replaced.
//
// Usage: replace-tool OUTPUT SIZE [at OFFSET | append]
// Writes SIZE bytes (byte i is 'A' + i % 23) to OUTPUT, or to a descriptor
// open on it at OFFSET or appending (then named /dev/fd/3), and commits.
// Prints "replaced", or the failure's text; exit 0 or 1.

#include "conversion/platform/failures.h"
#include "conversion/platform/replacing_output_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4 && argc != 5)
        return 2;
    std::string output = argv[1];
    const std::size_t size = std::strtoull(argv[2], nullptr, 10);
    if (argc > 3) {
        const std::string how = argv[3];
        int fd = open(output.c_str(), O_WRONLY | (how == "append" ? O_APPEND : 0));
        if (fd < 0 || (how == "at" && (argc != 5 || lseek(fd, std::atoll(argv[4]), SEEK_SET) < 0)) ||
            dup2(fd, 3) != 3)
            return 2;
        if (fd != 3)
            close(fd);
        output = "/dev/fd/3";
    }
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('A' + i % 23);
    try {
        quentra::platform::ReplacingOutputFile file(output);
        file.Write(bytes.data(), bytes.size());
        file.Commit();
    } catch (const quentra::IoFailure &failure) {
        std::printf("%s\n", failure.what());
        return 1;
    }
    std::printf("replaced\n");
    return 0;
}
