// SPDX-License-Identifier: MIT
// Input files on Windows.

#include "conversion/platform/failures.h"
#include "conversion/platform/input_file.h"
#include "conversion/platform/wide_names_win32.h"

#include <cstdint>
#include <string>

#include <windows.h>

namespace quentra::platform {

namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
const std::intptr_t kClosed = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

[[noreturn]] void ThrowLastError(const std::string &path) {
    int error = static_cast<int>(GetLastError());
    throw IoFailure(error, FailureText(error, path));
}

} // namespace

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

} // namespace quentra::platform
