// SPDX-License-Identifier: MIT
#include "conversion/platform/spool_file.h"

#include "conversion/platform/failures.h"
#include "conversion/platform/temporary_files.h"
#include "conversion/platform/wide_names_win32.h"

#include <windows.h>

#include <algorithm>

namespace quentra::platform {

namespace {

[[noreturn]] void ThrowError(DWORD error, const std::string &path) {
    throw IoFailure(static_cast<int>(error), FailureText(static_cast<int>(error), path));
}

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

} // namespace

// The system removes the file when its one handle is closed, by the
// destructor or by the end of the process, however it ends; the file is
// not shared, so nothing else opens it meanwhile.
SpoolFile::SpoolFile() : handle_(0), folder_(TemporaryFolder()) {
    std::string stem = folder_;
    if (!stem.empty() && stem.back() != '\\' && stem.back() != '/')
        stem += '\\';
    stem += "quentra-spool-" + std::to_string(GetCurrentProcessId()) + "-";
    static volatile LONG counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string path = stem + std::to_string(InterlockedIncrement(&counter)) + "-" +
                           std::to_string(GetTickCount()) + ".tmp";
        HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = reinterpret_cast<std::intptr_t>(h);
            return;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            ThrowError(error, folder_);
    }
    ThrowError(ERROR_FILE_EXISTS, folder_);
}

SpoolFile::~SpoolFile() { CloseHandle(Handle(handle_)); }

void SpoolFile::WriteAt(std::uint64_t offset, const char *data, std::size_t size) {
    while (size > 0) {
        OVERLAPPED at = At(offset);
        DWORD written = 0;
        if (!WriteFile(Handle(handle_), data, static_cast<DWORD>(std::min(size, kMaxChunk)), &written, &at))
            ThrowError(GetLastError(), folder_);
        if (written == 0)
            ThrowError(ERROR_DISK_FULL, folder_);
        data += written;
        size -= written;
        offset += written;
    }
}

std::size_t SpoolFile::ReadAt(std::uint64_t offset, char *data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED at = At(offset + done);
        DWORD read = 0;
        if (!ReadFile(Handle(handle_), data + done, static_cast<DWORD>(std::min(size - done, kMaxChunk)),
                      &read, &at)) {
            DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF)
                break;
            ThrowError(error, folder_);
        }
        if (read == 0)
            break;
        done += read;
    }
    return done;
}

void SpoolFile::Clear() {
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(Handle(handle_), start, nullptr, FILE_BEGIN) || !SetEndOfFile(Handle(handle_)))
        ThrowError(GetLastError(), folder_);
}

} // namespace quentra::platform
