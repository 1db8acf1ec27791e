// SPDX-License-Identifier: MIT
// The platform layer on Windows.

#include "conversion/failure_texts.h"
#include "conversion/platform.h"
#include "conversion/wide_names_win32.h"

#include <algorithm>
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

// A character of a name beyond what UTF-8 can hold: the system's
// functions are never asked about it.
[[noreturn]] void ThrowNotAName(const std::string &name) {
    throw IoFailure(ERROR_INVALID_NAME, FailureText(ERROR_INVALID_NAME, name));
}

// Decodes the UTF-8 (or WTF-8, see wide_names_win32.h) name into `wide`;
// false for bytes that are neither.
bool DecodeName(const std::string &name, std::wstring &wide) {
    wide.clear();
    wide.reserve(name.size());
    const auto *bytes = reinterpret_cast<const unsigned char *>(name.c_str());
    const std::size_t size = std::char_traits<char>::length(name.c_str()); // up to a NUL
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = bytes[i];
        std::uint32_t code;
        std::size_t length;
        std::uint32_t least;
        if (lead < 0x80) {
            wide.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1F;
            length = 2;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0F;
            length = 3;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07;
            length = 4;
            least = 0x10000;
        } else {
            return false;
        }
        if (i + length > size)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        if (code < least || code > 0x10FFFF)
            return false;
        i += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(code)); // a lone surrogate included
        }
    }
    return true;
}

// The name as the wide functions take it.
std::wstring Widen(const std::string &text) {
    std::wstring wide;
    if (!DecodeName(text, wide))
        ThrowNotAName(text);
    return wide;
}

// The UTF-8 form of a name from the wide functions, up to a NUL.
std::string NarrowPath(const std::wstring &wide) { return NameFromWide(wide.c_str(), wcslen(wide.c_str())); }

// The UTF-8 form of a full name from the wide functions, without the
// long form's prefix ("\\?\C:\..." as "C:\...", "\\?\UNC\server\..." as
// "\\server\..."), as a user and the file dialogs write it.
std::string NarrowFullPath(const std::wstring &wide) {
    if (wide.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return NarrowPath(L"\\" + wide.substr(7));
    if (wide.compare(0, 4, L"\\\\?\\") == 0)
        return NarrowPath(wide.substr(4));
    return NarrowPath(wide);
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
const std::intptr_t kClosed = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

[[noreturn]] void ThrowLastError(const std::string &path) {
    int error = static_cast<int>(GetLastError());
    throw IoFailure(error, FailureText(error, path));
}

} // namespace

std::string NameFromWide(const wchar_t *wide, std::size_t length) {
    std::string name;
    name.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t code = static_cast<std::uint16_t>(wide[i]);
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length) {
            const std::uint32_t low = static_cast<std::uint16_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (code < 0x80) {
            name += static_cast<char>(code);
        } else if (code < 0x800) {
            name += static_cast<char>(0xC0 | (code >> 6));
            name += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            name += static_cast<char>(0xE0 | (code >> 12));
            name += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            name += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            name += static_cast<char>(0xF0 | (code >> 18));
            name += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            name += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            name += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return name;
}

std::wstring WideName(const std::string &name) { return Widen(name); }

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

bool IsWideName(const std::string &name) {
    std::wstring wide;
    return DecodeName(name, wide);
}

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

} // namespace quentra::platform

// Outputs replaced only when whole. The temporary file is marked for
// deletion as soon as it is created, so that however the process ends
// (Ctrl+C, a failure, TerminateProcess) the system removes it with the
// last handle; only the commit takes the mark away, in the same moment as
// it renames the file.

#include <atomic>
#include <cstdio>
#include <optional>
#include <vector>

namespace quentra::platform {

namespace {

void SplitWindowsPath(const std::string &path, std::string &folder, std::string &name) {
    std::string::size_type slash = path.find_last_of("\\/");
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = path.substr(0, slash + 1 == 3 && path[1] == ':' ? 3 : slash); // keep "C:\"
        name = path.substr(slash + 1);
    }
}

bool MarkForDeletion(HANDLE h, bool mark) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = mark ? TRUE : FALSE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A fresh name in `folder`, created exclusively: the process number, the
// clock and a counter.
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

// The file that writing to `path` would change, links followed, and
// whether it exists. An existing file is opened to be asked: a file held
// by a program that lets no one else write, or a read-only one, is
// refused here, as a write in place would be.
struct Target {
    std::string path;
    bool exists = false;
    bool plainFile = true;
};

Target FindTarget(const std::string &path) {
    Target target;
    target.path = path;
    HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            target.path = FullPathName(path);
            return target;
        }
        SetLastError(error);
        throw IoFailure(static_cast<int>(error), FailureText(static_cast<int>(error), path));
    }
    target.exists = true;
    target.plainFile = GetFileType(h) == FILE_TYPE_DISK;
    // Read-only is refused whoever asks (Wine run by root lets the open
    // through), as the move over the file would be.
    BY_HANDLE_FILE_INFORMATION info;
    if (target.plainFile && GetFileInformationByHandle(h, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        CloseHandle(h);
        throw IoFailure(ERROR_ACCESS_DENIED, FailureText(ERROR_ACCESS_DENIED, path));
    }
    if (target.plainFile) {
        // The wide call gives the long form ("\\?\C:\..."), at any length.
        std::wstring final(MAX_PATH, L'\0');
        for (;;) {
            DWORD length = GetFinalPathNameByHandleW(h, &final[0], static_cast<DWORD>(final.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            if (length == 0) {
                final.clear();
                break;
            }
            if (length < final.size()) {
                final.resize(length);
                break;
            }
            final.resize(length);
        }
        target.path = final.empty() ? FullPathName(path) : NarrowFullPath(final);
    }
    CloseHandle(h);
    return target;
}

} // namespace

std::string OutputFolder(const std::string &path) {
    std::string folder, name;
    try {
        SplitWindowsPath(FindTarget(path).path, folder, name);
    } catch (const IoFailure &) {
        SplitWindowsPath(FullPathName(path), folder, name);
    }
    return folder;
}

struct ReplacingOutputFile::State {
    std::string path;   // as the user gave it, for the failure texts
    std::string target; // the file replaced, links followed
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool direct = false;
    bool replacing = false;

    [[noreturn]] void Fail() {
        int error = static_cast<int>(GetLastError());
        throw IoFailure(error, FailureText(error, path));
    }
};

ReplacingOutputFile::ReplacingOutputFile(const std::string &path) : state_(new State) {
    State &s = *state_;
    s.path = path;
    try {
        Target target = FindTarget(path);
        s.target = target.path;
        if (!target.plainFile) {
            // A device (NUL, CON) or a pipe cannot be replaced, only written.
            s.direct = true;
            s.handle = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            if (s.handle == INVALID_HANDLE_VALUE)
                s.Fail();
            return;
        }
        s.replacing = target.exists;
        std::string folder, name, temporary;
        SplitWindowsPath(target.path, folder, name);
        s.handle = CreateTemporary(folder, ".tmp", GENERIC_WRITE | DELETE, 0, temporary);
        if (s.handle == INVALID_HANDLE_VALUE)
            s.Fail();
        if (!MarkForDeletion(s.handle, true)) {
            DWORD error = GetLastError();
            CloseHandle(s.handle);
            s.handle = INVALID_HANDLE_VALUE;
            DeleteFileW(WidePath(temporary).c_str());
            SetLastError(error);
            s.Fail();
        }
    } catch (...) {
        if (s.handle != INVALID_HANDLE_VALUE)
            CloseHandle(s.handle);
        delete state_;
        throw;
    }
}

ReplacingOutputFile::~ReplacingOutputFile() {
    if (state_->handle != INVALID_HANDLE_VALUE)
        CloseHandle(state_->handle); // the file goes with it
    delete state_;
}

void ReplacingOutputFile::Write(const char *data, std::size_t size) {
    State &s = *state_;
    while (size > 0) {
        DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(s.handle, data, chunk, &written, nullptr))
            s.Fail();
        data += written;
        size -= written;
    }
}

void ReplacingOutputFile::Commit() {
    State &s = *state_;
    if (s.direct) {
        HANDLE h = s.handle;
        s.handle = INVALID_HANDLE_VALUE;
        if (!CloseHandle(h))
            s.Fail();
        return;
    }
    // The old output is given up only for data on the disk.
    if (s.replacing && !FlushFileBuffers(s.handle))
        s.Fail();
    std::wstring target = WidePath(s.target);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + (target.size() + 1) * sizeof(wchar_t));
    FILE_RENAME_INFO *rename = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end() + 1, rename->FileName);
    if (!MarkForDeletion(s.handle, false))
        s.Fail();
    if (!SetFileInformationByHandle(s.handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
        DWORD error = GetLastError();
        MarkForDeletion(s.handle, true);
        SetLastError(error);
        s.Fail();
    }
    HANDLE h = s.handle;
    s.handle = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h))
        s.Fail();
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

// Windows has no signals for a broken pipe or a file-size limit: its writes
// fail as they are.
void WriteFailuresNotSignals() {}
unsigned FileSizeLimitsMet() { return 0; }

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

} // namespace quentra::platform
