// SPDX-License-Identifier: MIT
#include "cli/console.h"

#include "conversion/platform.h"

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <unistd.h>
#endif

namespace quentra {
namespace cli {

namespace {

[[noreturn]] void ThrowStreamFailure() {
#ifdef _WIN32
    int error = static_cast<int>(GetLastError());
#else
    int error = errno;
#endif
    throw IoFailure(error, platform::FailureText(error, std::string()));
}

} // namespace

StandardInput::StandardInput() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
}

std::size_t StandardInput::Read(char *buffer, std::size_t size) {
    std::size_t n = std::fread(buffer, 1, size, stdin);
    if (n == 0 && std::ferror(stdin))
        ThrowStreamFailure();
    return n;
}

void StandardOutput::Open(const std::string &) {
#ifdef _WIN32
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void StandardOutput::Write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        ThrowStreamFailure();
}

void StandardOutput::Close() {
    if (std::fflush(stdout) != 0)
        ThrowStreamFailure();
}

Console::Console(const formats::CodePage &codePage, bool codePageNamed)
    : codePage_(codePage), utf8Terminal_(false) {
#ifdef _WIN32
    if (!codePageNamed) {
        try {
            codePage_ = formats::CodePage::Named(std::to_string(GetACP()));
        } catch (const formats::UnknownCodePage &) {
            // A multi-byte system code page: Windows-1252 stays.
        }
    }
#else
    (void)codePageNamed;
    // The terminal shows UTF-8 when the locale says so; any other terminal
    // gets the bytes as they are.
    if (std::setlocale(LC_CTYPE, ""))
        utf8Terminal_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, "C");
#endif
}

void Console::PutLines(std::FILE *stream, const std::string &text) const {
    std::string lines = text;
    for (char &c : lines)
        if (c == '\r')
            c = '\n';
    lines += '\n';
#ifdef _WIN32
    // A console takes UTF-16, whatever its code page.
    HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode;
    if (GetConsoleMode(handle, &mode)) {
        std::string utf8 = formats::DisplayText(lines, codePage_);
        int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
        std::fflush(stream);
        DWORD written;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
#else
    if (utf8Terminal_ && isatty(fileno(stream))) {
        std::string utf8 = formats::DisplayText(lines, codePage_);
        std::fwrite(utf8.data(), 1, utf8.size(), stream);
        std::fflush(stream);
        return;
    }
#endif
    std::fwrite(lines.data(), 1, lines.size(), stream);
    std::fflush(stream);
}

} // namespace cli
} // namespace quentra
