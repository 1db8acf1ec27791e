// SPDX-License-Identifier: MIT
// Writes a large notes file for the benchmark.
//
//   generate-notes MODE MEGABYTES OUTPUT
//
// MODE: record      record numbers, a continuation line now and then
//       key         a key field (PATIENT) identifies the records
//       long        notes of 100,000 continuation lines each
//       onenote     a single note whose continuation lines fill the file
//       alternating record numbers taking turns between two values
//       longline    one entry line as long as the whole file
//       random      random bytes after a valid header and first entry
//       mixed       ordinary notes of several fields and lengths, some
//                   with letters above 127 (Windows-1252), quotes and
//                   continuation lines

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: generate-notes MODE MEGABYTES OUTPUT\n");
        return 2;
    }
    const std::string mode = argv[1];
    const unsigned long long target = std::strtoull(argv[2], nullptr, 10) * 1000000ull;
    std::FILE *out = std::fopen(argv[3], "wb");
    if (!out) {
        std::perror(argv[3]);
        return 1;
    }
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);

    std::string text = "Data entry notes for study.rec\r\n"
                       "----------------------------------------\r\n";
    unsigned long long written = 0;
    auto put = [&](const std::string &s) {
        std::fwrite(s.data(), 1, s.size(), out);
        written += s.size();
    };
    put(text);
    std::mt19937_64 random(42);
    unsigned long long n = 0;
    char line[256];
    while (written < target) {
        ++n;
        int day = static_cast<int>(n % 28) + 1, minute = static_cast<int>(n % 60);
        if (mode == "record" || mode == "alternating") {
            unsigned record = mode == "record" ? static_cast<unsigned>(n % 5000 + 1) : (n % 2 ? 17u : 40001u);
            std::snprintf(
                line, sizeof line,
                "%02d.05.04 09:%02d Record %u  Field: WEIGHT : scale broken, estimated from card %llu\r\n",
                day, minute, record, n);
            put(line);
            if (n % 4 == 0)
                put("value taken from the clinic card, checked twice\r\n");
        } else if (mode == "key") {
            std::snprintf(line, sizeof line,
                          "%02d.05.04 09:%02d Record %llu (PATIENT = %llu)  Field: HEIGHT : not measured, "
                          "child asleep\r\n",
                          day, minute, n, n % 3000 + 100);
            put(line);
        } else if (mode == "mixed") {
            static const char *const fields[] = {"WEIGHT", "HEIGHT", "BP_SYS",
                                                 "VISIT",  "SMOKER", "DIAGNOSIS"};
            static const char *const notes[] = {
                "scale broken, estimated from card",
                "mother says the child was weighed at home",
                "re-measured after the visit: \"too low\" first time",
                "patient r\xE9"
                "f\xE9"
                "r\xE9 par le m\xE9"
                "decin, \xFC"
                "berwiesen",
                "not measured",
                "value checked against the clinic's register, book 4, page 17, entries of the morning round",
            };
            std::snprintf(line, sizeof line, "%02d.05.04 09:%02d Record %llu  Field: %s : %s %llu\r\n", day,
                          minute, n % 20000 + 1, fields[n % 6], notes[(n * 7) % 6], n);
            put(line);
            if (n % 3 == 0)
                put("value taken from the clinic card, checked twice\r\n");
            if (n % 11 == 0)
                put("second line: the nurse's initials are illegible\r\n");
        } else if (mode == "long") {
            std::snprintf(line, sizeof line, "%02d.05.04 09:%02d Record %llu  Field: HISTORY : long note\r\n",
                          day, minute, n);
            put(line);
            for (int i = 0; i < 100000 && written < target; ++i)
                put("the history goes on and on, line after line of it\r\n");
        } else if (mode == "onenote") {
            put("01.05.04 09:00 Record 1  Field: HISTORY : one long note\r\n");
            while (written < target)
                put("the history goes on and on, line after line of it\r\n");
        } else if (mode == "longline") {
            put("01.05.04 09:00 Record 1  Field: F : ");
            std::string chunk(1 << 16, 'x');
            while (written < target)
                put(chunk);
            put("\r\n");
        } else if (mode == "random") {
            put("01.05.04 09:00 Record 1  Field: F : first\r\n");
            std::string chunk(1 << 16, '\0');
            while (written < target) {
                for (char &c : chunk) {
                    // No Ctrl-Z: at a line start it would end the input early.
                    unsigned byte = random() & 0xFF;
                    c = static_cast<char>(byte == 0x1A ? 0x1B : byte);
                }
                put(chunk);
            }
        } else {
            std::fprintf(stderr, "generate-notes: unknown mode '%s'\n", mode.c_str());
            return 2;
        }
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
