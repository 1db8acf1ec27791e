// SPDX-License-Identifier: MIT
// Temporary files on Windows: a library's files under a name
// (NamedTemporaryFile, ScratchFile) and the replacing output's.

#include "conversion/platform/temporary_files_win32.h"
#include "conversion/platform/failures.h"
#include "conversion/platform/temporary_files.h"
#include "conversion/platform/wide_names_win32.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

#include <windows.h>

namespace quentra::platform {

HANDLE CreateTemporary(const std::string &folder, const std::string &suffix, DWORD access, DWORD share,
                       std::string &path) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0;; ++attempt) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        unsigned long long mix = static_cast<unsigned long long>(now.QuadPart) * 0x9E3779B97F4A7C15ull ^
                                 (static_cast<unsigned long long>(counter.fetch_add(1)) << 40);
        char name[64];
        std::snprintf(name, sizeof name, ".quentra-%lu-%012llx%s", GetCurrentProcessId(),
                      mix & 0xFFFFFFFFFFFFull, suffix.c_str());
        path = folder + (folder.empty() || folder.back() == '\\' || folder.back() == '/' ? "" : "\\") + name;
        HANDLE h = CreateFileW(WidePath(path).c_str(), access, share, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return h;
        DWORD error = GetLastError();
        if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 100)
            continue;
        return INVALID_HANDLE_VALUE;
    }
}

struct NamedTemporaryFile::State {
    std::string folder; // ASCII: the same bytes in UTF-8 and every ANSI code page
    std::string path;
};

namespace {

// A folder whose name the library's ANSI functions (and its own temporary
// files, some 16 characters more) open as they are: ASCII, below MAX_PATH,
// without the long form's prefix. Without the separator at its end, as the
// C library's stat() refuses one.
std::optional<std::string> ScratchFolder(const std::string &candidate) {
    std::string folder = candidate;
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    if (folder.empty() || folder.size() >= MAX_PATH - 48 || folder.compare(0, 2, "\\\\") == 0)
        return std::nullopt;
    for (char c : folder)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80)
            return std::nullopt;
    return folder;
}

// The system's own temporary folder, which every user may create files in
// (and no one else may read them): ASCII where the user's folders are not.
std::string SystemTemporaryFolder() {
    UINT length = GetSystemWindowsDirectoryW(nullptr, 0);
    if (length == 0)
        return std::string();
    std::wstring folder(length, L'\0');
    folder.resize(GetSystemWindowsDirectoryW(&folder[0], length));
    return NarrowPath(folder) + "\\Temp";
}

} // namespace

// A library opens the file by its name, without sharing its deletion, so
// this one cannot be marked for deletion while it is in use: it is
// removed by the destructor. The libraries open names through the ANSI
// functions, which no name beyond the ANSI code page passes whole, and no
// name of MAX_PATH characters or more: the file goes to the first folder
// whose name is short ASCII, of the one asked for, the user's temporary
// folder and the system's. Its contents are then read back through the
// wide functions and written to the output wherever that is.
NamedTemporaryFile::NamedTemporaryFile(const std::string &folder, const std::string &suffix,
                                       const std::string &shownPath)
    : state_(new State) {
    State &s = *state_;
    DWORD firstError = 0;
    for (const std::string &candidate : {folder, TemporaryFolder(), SystemTemporaryFolder()}) {
        std::optional<std::string> scratch = ScratchFolder(candidate);
        if (!scratch)
            continue;
        HANDLE h = CreateTemporary(*scratch, suffix, GENERIC_WRITE, 0, s.path);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            s.folder = *scratch;
            return;
        }
        if (firstError == 0)
            firstError = GetLastError();
    }
    delete state_;
    const int error = static_cast<int>(firstError != 0 ? firstError : ERROR_PATH_NOT_FOUND);
    throw IoFailure(error, FailureText(error, shownPath));
}

NamedTemporaryFile::~NamedTemporaryFile() {
    DeleteFileW(WidePath(state_->path).c_str());
    delete state_;
}

const std::string &NamedTemporaryFile::Path() const { return state_->path; }
const std::string &NamedTemporaryFile::Folder() const { return state_->folder; }

// A library's file under a name, deleted by the destructor.
struct ScratchFile::State {
    State(const std::string &folder, const std::string &suffix, const std::string &shownPath)
        : named(folder, suffix, shownPath) {}
    NamedTemporaryFile named;
};

ScratchFile::ScratchFile(const std::string &folder, const std::string &suffix, const std::string &shownPath)
    : state_(new State(folder, suffix, shownPath)) {}
ScratchFile::~ScratchFile() { delete state_; }
const std::string &ScratchFile::Path() const { return state_->named.Path(); }
const std::string &ScratchFile::Folder() const { return state_->named.Folder(); }

std::string TemporaryFolder() {
    // The user's folder, in any script and at any length: a library that
    // needs a name it can open through the ANSI functions is given one by
    // NamedTemporaryFile.
    DWORD length = GetTempPathW(0, nullptr);
    if (length == 0)
        return ".";
    std::wstring folder(length, L'\0');
    folder.resize(GetTempPathW(length, &folder[0]));
    if (folder.empty())
        return ".";
    return NarrowPath(folder);
}

} // namespace quentra::platform
