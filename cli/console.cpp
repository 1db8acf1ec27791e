// SPDX-License-Identifier: MIT
// What standard input, standard output and the console share on every
// system; the rest is in console_posix.cpp and console_win32.cpp.
#include "cli/console.h"

#include <cstdio>

namespace quentra {
namespace cli {

std::size_t StandardInput::Read(char *buffer, std::size_t size) {
    std::size_t n = std::fread(buffer, 1, size, stdin);
    if (n == 0 && std::ferror(stdin))
        ThrowStreamFailure();
    return n;
}

void StandardOutput::Write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        ThrowStreamFailure();
}

void StandardOutput::Close() {
    if (std::fflush(stdout) != 0)
        ThrowStreamFailure();
}

void Console::PutLines(std::FILE *stream, const std::string &text) const {
    std::string lines = text;
    for (char &c : lines)
        if (c == '\r')
            c = '\n';
    lines += '\n';
    if (PutOnTerminal(stream, lines))
        return;
    std::fwrite(lines.data(), 1, lines.size(), stream);
    std::fflush(stream);
}

} // namespace cli
} // namespace quentra
