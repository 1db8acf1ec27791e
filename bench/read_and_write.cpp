// SPDX-License-Identifier: MIT
// The floor for any conversion that must hold every row before it writes
// the first: reads a file whole into fresh memory and writes it out.
//
//   read-and-write INPUT OUTPUT
//
// The memory is asked for as the conversion asks for its row store: one
// mapping, with huge pages where the system offers them. With 4 KiB pages
// the first touches of fresh memory would cost more here than all the rest.

#include <cstdio>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: read-and-write INPUT OUTPUT\n");
        return 2;
    }
    int in = open(argv[1], O_RDONLY);
    struct stat info;
    if (in < 0 || fstat(in, &info) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    void *memory = mmap(nullptr, size + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
#ifdef MADV_HUGEPAGE
    (void)madvise(memory, size + 1, MADV_HUGEPAGE);
#endif
    char *bytes = static_cast<char *>(memory);
    for (std::size_t got = 0; got < size;) {
        ssize_t n = read(in, bytes + got, size - got);
        if (n <= 0) {
            std::perror(argv[1]);
            return 1;
        }
        got += static_cast<std::size_t>(n);
    }
    close(in);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
        std::perror(argv[2]);
        return 1;
    }
    for (std::size_t put = 0; put < size;) {
        ssize_t n = write(out, bytes + put, size - put);
        if (n <= 0) {
            std::perror(argv[2]);
            return 1;
        }
        put += static_cast<std::size_t>(n);
    }
    if (close(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
