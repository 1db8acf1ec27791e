// SPDX-License-Identifier: MIT
// Runs a fuzzer's checks once on each file named, as a test.
//   replay FILE...
//   replay --each-choice NOTES... -- FILE...
// With --each-choice, each notes file up to "--" is replayed four times,
// behind two bytes that choose a table format each time (0 to 3 in the low
// bits of the first, small chunks on every other file) and a code page (the
// second, a different one each time), as the formats fuzzer reads them.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

void Replay(const std::string &bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

} // namespace

int main(int argc, char **argv) {
    int replayed = 0;
    bool eachChoice = false;
    int notesFile = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--each-choice") == 0) {
            eachChoice = true;
            continue;
        }
        if (eachChoice && std::strcmp(argv[i], "--") == 0) {
            eachChoice = false;
            continue;
        }
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "replay: %s: cannot read\n", argv[i]);
            return 1;
        }
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!eachChoice) {
            Replay(bytes);
            ++replayed;
            continue;
        }
        for (int format = 0; format < 4; ++format) {
            std::string choice;
            choice += static_cast<char>(format | ((notesFile & 1) << 2));
            choice += static_cast<char>(notesFile * 4 + format);
            Replay(choice + bytes);
            ++replayed;
        }
        ++notesFile;
    }
    std::printf("%d inputs replayed\n", replayed);
    return 0;
}
