// SPDX-License-Identifier: MIT
// The platform layer on Windows.

#include "conversion/failure_texts.h"
#include "conversion/platform.h"

#include <algorithm>

#include <windows.h>

namespace quentra::platform {

using namespace failure_texts;

namespace {

std::string ToSystemCodePage(const char *utf8) {
    int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &wide[0], wideLength);
    int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr);
    text.resize(text.size() - 1); // the terminating NUL
    return text;
}

// 8-bit text in the system's ANSI code page, as the ANSI functions and the
// file dialogs give names, decoded as those functions decode it.
std::wstring Widen(const std::string &text) {
    const char *name = text.c_str(); // up to a NUL, as the ANSI functions read it
    int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, &wide[0], length);
    wide.resize(static_cast<std::size_t>(length) - 1); // the terminating NUL
    return wide;
}

// A file name as the wide functions take it. The ANSI functions stop at
// MAX_PATH characters, even in a program declared aware of long paths, so
// every name goes through the wide ones, and a name too long for the plain
// form is made a full path with the "\\?\" prefix (which also turns off the
// normalisation of "/", "." and "..": the full path has none).
std::wstring WidePath(const std::string &path) {
    std::wstring wide = Widen(path);
    // Folders are limited a little below MAX_PATH (room for an 8.3 name).
    if (wide.size() < MAX_PATH - 12 || wide.compare(0, 4, L"\\\\?\\") == 0)
        return wide;
    DWORD fullLength = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (fullLength == 0)
        return wide; // no full form: the functions report what is wrong with it
    std::wstring full(fullLength, L'\0');
    fullLength = GetFullPathNameW(wide.c_str(), fullLength, &full[0], nullptr);
    full.resize(fullLength);
    if (full.compare(0, 4, L"\\\\.\\") == 0 || full.compare(0, 4, L"\\\\?\\") == 0)
        return full; // a device, or already in the long form
    if (full.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + full.substr(2); // \\server\share\...
    return L"\\\\?\\" + full;
}

// The 8-bit form of a name from the wide functions, in the ANSI code page.
std::string NarrowPath(const std::wstring &wide) {
    int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr);
    text.resize(text.size() - 1); // the terminating NUL
    return text;
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
const std::intptr_t kClosed = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

[[noreturn]] void ThrowLastError(const std::string &path) {
    int error = static_cast<int>(GetLastError());
    throw IoFailure(error, FailureText(error, path));
}

} // namespace

std::string FailureText(int errorNumber, const std::string &) {
    switch (errorNumber) {
    case ERROR_FILE_NOT_FOUND:
        return ToSystemCodePage(kFileNotFound);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ToSystemCodePage(kInvalidFileName);
    case ERROR_TOO_MANY_OPEN_FILES:
        return ToSystemCodePage(kTooManyOpenFiles);
    case ERROR_ACCESS_DENIED:
        return ToSystemCodePage(kAccessDenied);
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

OutputFile::OutputFile(const std::string &path) : path_(path), handle_(kClosed) {
    HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        ThrowLastError(path_);
    handle_ = reinterpret_cast<std::intptr_t>(h);
}

OutputFile::~OutputFile() {
    if (handle_ != kClosed)
        CloseHandle(AsHandle(handle_));
}

void OutputFile::Write(const char *data, std::size_t size) {
    while (size > 0) {
        DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(AsHandle(handle_), data, chunk, &written, nullptr))
            ThrowLastError(path_);
        data += written;
        size -= written;
    }
}

void OutputFile::Close() {
    HANDLE h = AsHandle(handle_);
    handle_ = kClosed;
    if (!CloseHandle(h))
        ThrowLastError(path_);
}

bool SameExistingFile(const std::string &a, const std::string &b) {
    auto identify = [](const std::string &path, BY_HANDLE_FILE_INFORMATION &info) {
        HANDLE h =
            CreateFileW(WidePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        bool ok = GetFileInformationByHandle(h, &info) != 0;
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    return identify(a, ia) && identify(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool IsFolder(const std::string &path) {
    DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string FullPathName(const std::string &name) {
    // The ANSI call keeps the name's bytes in the system code page, as the
    // file dialogs give it; it stops at MAX_PATH, where the wide call,
    // through the same code page, takes over.
    std::string full(MAX_PATH, '\0');
    DWORD length = GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length != 0 && length < full.size()) {
        full.resize(length);
        return full;
    }
    std::wstring wide = WidePath(name);
    if (wide.compare(0, 4, L"\\\\?\\") == 0)
        return NarrowPath(wide.compare(0, 8, L"\\\\?\\UNC\\") == 0 ? L"\\" + wide.substr(7) : wide.substr(4));
    DWORD wideLength = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (wide.empty() || wideLength == 0)
        return name; // no full form (an empty name): taken as it is
    std::wstring wideFull(wideLength, L'\0');
    wideFull.resize(GetFullPathNameW(wide.c_str(), wideLength, &wideFull[0], nullptr));
    return NarrowPath(wideFull);
}

std::string CreateTemporaryFile(const std::string &suffix) {
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        ThrowLastError("");
    // The name goes to a library that opens it with the ANSI functions: a
    // folder with letters beyond the ANSI code page (a user's name) is
    // given by its short name, which has none.
    BOOL lossy = FALSE;
    if (WideCharToMultiByte(CP_ACP, 0, folder, -1, nullptr, 0, nullptr, &lossy) > 0 && lossy) {
        wchar_t shortFolder[MAX_PATH + 1];
        DWORD shortLength = GetShortPathNameW(folder, shortFolder, MAX_PATH + 1);
        if (shortLength > 0 && shortLength <= MAX_PATH) {
            std::copy(shortFolder, shortFolder + shortLength + 1, folder);
            length = shortLength;
        }
    }
    // A name of this process's own, tried until one is new: CREATE_NEW
    // never takes a file that is there.
    for (unsigned attempt = 0;; ++attempt) {
        std::wstring path = std::wstring(folder, length) + L"quentra-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount() + attempt) + Widen(suffix);
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return NarrowPath(path);
        }
        if (GetLastError() != ERROR_FILE_EXISTS || attempt >= 1000)
            ThrowLastError(NarrowPath(path));
    }
}

} // namespace quentra::platform
