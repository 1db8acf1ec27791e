// SPDX-License-Identifier: MIT
// Spool files on Windows: the system removes the file when its one handle
// is closed, by the destructor or by the end of the process, however it
// ends; the file is not shared, so nothing else opens it meanwhile.
#include "conversion/platform/spool_file.h"

#include "conversion/platform/wide_names_win32.h"

#include <windows.h>

#include <algorithm>

namespace quentra::platform::spool_files {

namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

} // namespace

bool Create(const std::string &folder, std::intptr_t &handle, int &error) {
    std::string stem = folder;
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
            handle = reinterpret_cast<std::intptr_t>(h);
            return true;
        }
        DWORD last = GetLastError();
        if (last != ERROR_FILE_EXISTS && last != ERROR_ALREADY_EXISTS) {
            error = static_cast<int>(last);
            return false;
        }
    }
    error = ERROR_FILE_EXISTS;
    return false;
}

bool WriteAll(std::intptr_t handle, std::uint64_t offset, const char *data, std::size_t size, int &error) {
    while (size > 0) {
        OVERLAPPED at = At(offset);
        DWORD written = 0;
        if (!WriteFile(Handle(handle), data, static_cast<DWORD>(std::min(size, kMaxChunk)), &written, &at)) {
            error = static_cast<int>(GetLastError());
            return false;
        }
        if (written == 0) {
            error = ERROR_DISK_FULL;
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

bool Read(std::intptr_t handle, std::uint64_t offset, char *data, std::size_t size, std::size_t &done,
          int &error) {
    done = 0;
    while (done < size) {
        OVERLAPPED at = At(offset + done);
        DWORD read = 0;
        if (!ReadFile(Handle(handle), data + done, static_cast<DWORD>(std::min(size - done, kMaxChunk)),
                      &read, &at)) {
            DWORD last = GetLastError();
            if (last == ERROR_HANDLE_EOF)
                break;
            error = static_cast<int>(last);
            return false;
        }
        if (read == 0)
            break;
        done += read;
    }
    return true;
}

bool Empty(std::intptr_t handle, int &error) {
    LARGE_INTEGER start = {};
    if (SetFilePointerEx(Handle(handle), start, nullptr, FILE_BEGIN) && SetEndOfFile(Handle(handle)))
        return true;
    error = static_cast<int>(GetLastError());
    return false;
}

void Close(std::intptr_t handle) {
    if (handle != -1 && handle != 0)
        CloseHandle(Handle(handle));
}

bool IsFull(int error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

bool IsSizeLimit(int) { return false; }

} // namespace quentra::platform::spool_files
