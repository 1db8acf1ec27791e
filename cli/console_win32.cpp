// SPDX-License-Identifier: MIT
// Standard streams and the console on Windows.
#include "cli/console.h"

#include "conversion/platform/failures.h"
#include "conversion/platform/wide_names_win32.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

namespace quentra {
namespace cli {

std::vector<std::string> CommandLineArguments(int, char **) {
    // The C library's argv is in the ANSI code page, where a letter it
    // lacks has become a look-alike ("Ωstudy.not" as "Ostudy.not"): the
    // system's own UTF-16 command line is split instead, by its rules.
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (!wide)
        return arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(platform::NameFromWide(wide[i], wcslen(wide[i])));
    LocalFree(wide);
    return arguments;
}

[[noreturn]] void ThrowStreamFailure() {
    int error = static_cast<int>(GetLastError());
    throw IoFailure(error, platform::FailureText(error, std::string()));
}

StandardInput::StandardInput() { _setmode(_fileno(stdin), _O_BINARY); }

void StandardOutput::Open(const std::string &) {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

Console::Console(const formats::CodePage &codePage, bool codePageNamed)
    // Unless the user named one, texts are read in the system's code
    // page, as the window here reads them.
    : codePage_(codePageNamed ? codePage : formats::CodePage::SystemDefault()), utf8Terminal_(false) {}

bool Console::PutOnTerminal(std::FILE *stream, const std::string &lines) const {
    // A console takes UTF-16, whatever its code page.
    HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode;
    if (!GetConsoleMode(handle, &mode))
        return false;
    std::string utf8 = formats::DisplayText(lines, codePage_);
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    std::fflush(stream);
    DWORD written;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return true;
}

} // namespace cli
} // namespace quentra
