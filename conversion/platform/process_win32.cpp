// SPDX-License-Identifier: MIT
// The platform layer on Windows.

#include "conversion/messages.h"
#include "conversion/platform/platform.h"
#include "conversion/platform/wide_names_win32.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace quentra::platform {

using namespace failure_texts;

namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
const std::intptr_t kClosed = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

[[noreturn]] void ThrowLastError(const std::string &path) {
    int error = static_cast<int>(GetLastError());
    throw IoFailure(error, FailureText(error, path));
}

} // namespace

// The texts stay in UTF-8, as the file names beside them in a message.
std::string FailureText(int errorNumber, const std::string &) {
    switch (errorNumber) {
    case ERROR_FILE_NOT_FOUND:
        return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return kInvalidFileName;
    case ERROR_TOO_MANY_OPEN_FILES:
        return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
        return kAccessDenied;
    default:
        return OtherFailure(errorNumber);
    }
}

void SetHighPriority() { SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS); }
void SetNormalPriority() { SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS); }

InputFile::InputFile(const std::string &path) : path_(path), handle_(kClosed) {
    // The notes file may be open in the data-entry program, which may go
    // on writing, renaming or deleting it: it is only read, once.
    HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        ThrowLastError(path_);
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

InputFile::~InputFile() {
    if (handle_ != kClosed)
        CloseHandle(AsHandle(handle_));
}

std::size_t InputFile::Read(char *buffer, std::size_t size) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle_), buffer, chunk, &got, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) // a pipe's writer has gone: its end of file
            return 0;
        ThrowLastError(path_);
    }
    return got;
}

void InputFile::Close() {
    HANDLE h = AsHandle(handle_);
    handle_ = kClosed;
    if (!CloseHandle(h))
        ThrowLastError(path_);
}

bool IsFolder(const std::string &path) {
    DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string FullPathName(const std::string &name) {
    std::wstring wide = WidePath(name);
    if (wide.compare(0, 4, L"\\\\?\\") == 0)
        return NarrowFullPath(wide);
    DWORD wideLength = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (wide.empty() || wideLength == 0)
        return name; // no full form (an empty name): taken as it is
    std::wstring wideFull(wideLength, L'\0');
    wideFull.resize(GetFullPathNameW(wide.c_str(), wideLength, &wideFull[0], nullptr));
    return NarrowPath(wideFull);
}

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

StandardErrorHeld::StandardErrorHeld() {
    std::fflush(stderr);
    saved_ = _dup(2);
    int nowhere = _open("NUL", _O_WRONLY);
    if (saved_ >= 0 && nowhere >= 0)
        _dup2(nowhere, 2);
    if (nowhere >= 0)
        _close(nowhere);
}

StandardErrorHeld::~StandardErrorHeld() {
    int error = errno; // the caller's to report
    std::fflush(stderr);
    if (saved_ >= 0) {
        _dup2(saved_, 2);
        _close(saved_);
    }
    errno = error;
}

// Windows has no signals for a broken pipe or a file-size limit: its writes
// fail as they are.
void WriteFailuresNotSignals() {}
unsigned FileSizeLimitsMet() { return 0; }

} // namespace quentra::platform
