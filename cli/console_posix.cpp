// SPDX-License-Identifier: MIT
// Standard streams and the terminal on POSIX systems.
#include "cli/console.h"

#include "conversion/platform/failures.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <unistd.h>

namespace quentra {
namespace cli {

std::vector<std::string> CommandLineArguments(int argc, char **argv) {
    return std::vector<std::string>(argv, argv + argc);
}

[[noreturn]] void ThrowStreamFailure() {
    int error = errno;
    throw IoFailure(error, platform::FailureText(error, std::string()));
}

StandardInput::StandardInput() {}

void StandardOutput::Open(const std::string &) {}

Console::Console(const formats::CodePage &codePage, bool) : codePage_(codePage), utf8Terminal_(false) {
    // The terminal shows UTF-8 when the locale says so; any other terminal
    // gets the bytes as they are.
    if (std::setlocale(LC_CTYPE, ""))
        utf8Terminal_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, "C");
}

bool Console::PutOnTerminal(std::FILE *stream, const std::string &lines) const {
    if (!utf8Terminal_ || !isatty(fileno(stream)))
        return false;
    std::string utf8 = formats::DisplayText(lines, codePage_);
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
    return true;
}

} // namespace cli
} // namespace quentra
