// SPDX-License-Identifier: MIT
// Outputs replaced only when whole. The temporary file is marked for
// deletion as soon as it is created, so that however the process ends
// (Ctrl+C, a failure, TerminateProcess) the system removes it with the
// last handle; only the commit takes the mark away. A new output is the
// file renamed; an existing one with one link is replaced by ReplaceFileW,
// which gives the new file the old one's ACL, attributes and streams; one
// with more links is written in place, so that every name keeps it, its
// old bytes kept meanwhile in a flushed file beside it.

#include "conversion/platform/failures.h"
#include "conversion/platform/file_names.h"
#include "conversion/platform/replacing_output_file.h"
#include "conversion/platform/temporary_files_win32.h"
#include "conversion/platform/wide_names_win32.h"

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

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

// The file that writing to `path` would change, links followed, and
// whether it exists. An existing file is opened to be asked: a file held
// by a program that lets no one else write, or a read-only one, is
// refused here, as a write in place would be.
struct Target {
    std::string path;
    bool exists = false;
    bool plainFile = true;
    DWORD links = 1;
    DWORD attributes = 0;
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
    if (target.plainFile && GetFileInformationByHandle(h, &info)) {
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            CloseHandle(h);
            throw IoFailure(ERROR_ACCESS_DENIED, FailureText(ERROR_ACCESS_DENIED, path));
        }
        target.links = info.nNumberOfLinks;
        target.attributes = info.dwFileAttributes;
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

// Copies `length` bytes from `from` at `fromOffset` to `to` at its
// start.
bool CopyBytes(HANDLE from, LONGLONG fromOffset, HANDLE to, LONGLONG length) {
    LARGE_INTEGER at;
    at.QuadPart = fromOffset;
    LARGE_INTEGER start = {};
    if (!SetFilePointerEx(from, at, nullptr, FILE_BEGIN) || !SetFilePointerEx(to, start, nullptr, FILE_BEGIN))
        return false;
    std::vector<char> buffer(std::size_t{1} << 20);
    while (length > 0) {
        DWORD want = static_cast<DWORD>(std::min<LONGLONG>(length, static_cast<LONGLONG>(buffer.size())));
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), want, &got, nullptr))
            return false;
        if (got == 0) {
            SetLastError(ERROR_HANDLE_EOF); // the file shrank under us
            return false;
        }
        for (DWORD done = 0; done < got;) {
            DWORD written = 0;
            if (!WriteFile(to, buffer.data() + done, got - done, &written, nullptr))
                return false;
            done += written;
        }
        length -= got;
    }
    return true;
}

// Cuts `h` off (or extends it) at `size`.
bool SetSize(HANDLE h, LONGLONG size) {
    LARGE_INTEGER at;
    at.QuadPart = size;
    return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

// The copy of an output's old bytes that a write in place keeps beside it
// ("out.sav": ".out.sav.quentra-previous"), as on POSIX systems.
std::string KeptPath(const std::string &target) {
    std::string folder, name;
    SplitWindowsPath(target, folder, name);
    return folder + (folder.empty() || folder.back() == '\\' || folder.back() == '/' ? "" : "\\") + "." +
           name + ".quentra-previous";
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
    std::string path;      // as the user gave it, for the failure texts
    std::string target;    // the file replaced, links followed
    std::string temporary; // the new file's name beside it
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool direct = false;
    bool replacing = false;
    bool inPlace = false; // more than one link: written over, not replaced
    DWORD attributes = 0; // the replaced file's
    ReplacementNotices *notices = nullptr;

    [[noreturn]] void Fail() {
        int error = static_cast<int>(GetLastError());
        throw IoFailure(error, FailureText(error, path));
    }
    void PutBackEarlier();
    void CopyInPlace();
};

// A kept copy of the output's old bytes that no live run holds (a live
// run's copy is open for writing, which the share mode below refuses) was
// left by a run cut off during its copy in place: put back over the output
// and removed, or, where that fails, left and told of as kept.
void ReplacingOutputFile::State::PutBackEarlier() {
    const std::string keptPath = KeptPath(target);
    HANDLE kept = CreateFileW(WidePath(keptPath).c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (kept == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size;
    bool putBack = false;
    HANDLE out = CreateFileW(WidePath(target).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        putBack = GetFileSizeEx(kept, &size) && CopyBytes(kept, 0, out, size.QuadPart) &&
                  SetSize(out, size.QuadPart) && FlushFileBuffers(out);
        CloseHandle(out);
    }
    if (putBack)
        MarkForDeletion(kept, true);
    CloseHandle(kept);
    if (notices)
        notices->EarlierRunCutOff(keptPath, putBack);
}

// The whole output is in the new file `handle`; it goes over the output
// file, which stays the file every link names. Its old bytes are kept in a
// file beside it, flushed, until the new bytes are; a copy that fails puts
// them back.
void ReplacingOutputFile::State::CopyInPlace() {
    HANDLE out = CreateFileW(WidePath(target).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        Fail();
    LARGE_INTEGER oldSize, newSize;
    if (!GetFileSizeEx(out, &oldSize) || !GetFileSizeEx(handle, &newSize)) {
        DWORD error = GetLastError();
        CloseHandle(out);
        SetLastError(error);
        Fail();
    }
    const std::string keptPath = KeptPath(target);
    HANDLE kept = CreateFileW(WidePath(keptPath).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (kept == INVALID_HANDLE_VALUE || !CopyBytes(out, 0, kept, oldSize.QuadPart) ||
        !FlushFileBuffers(kept)) {
        DWORD error = GetLastError();
        if (kept != INVALID_HANDLE_VALUE) {
            MarkForDeletion(kept, true);
            CloseHandle(kept);
        }
        CloseHandle(out);
        SetLastError(error);
        Fail();
    }
    bool copied = CopyBytes(handle, 0, out, newSize.QuadPart) && SetSize(out, newSize.QuadPart) &&
                  FlushFileBuffers(out);
    DWORD error = GetLastError();
    if (!copied) {
        (void)CopyBytes(kept, 0, out, oldSize.QuadPart);
        (void)SetSize(out, oldSize.QuadPart);
        (void)FlushFileBuffers(out);
    }
    MarkForDeletion(kept, true);
    CloseHandle(kept);
    CloseHandle(out);
    if (!copied) {
        SetLastError(error);
        Fail();
    }
}

ReplacingOutputFile::ReplacingOutputFile(const std::string &path, ReplacementNotices *notices)
    : state_(new State) {
    State &s = *state_;
    s.path = path;
    // No lock to wait for here: a file another program writes is refused
    // (a sharing violation).
    s.notices = notices;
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
        s.inPlace = target.exists && target.links > 1;
        s.attributes = target.attributes;
        if (target.exists)
            s.PutBackEarlier();
        std::string folder, name, temporary;
        SplitWindowsPath(target.path, folder, name);
        // Shared, so that ReplaceFileW can open it by its name.
        s.handle = CreateTemporary(folder, ".tmp", GENERIC_READ | GENERIC_WRITE | DELETE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, temporary);
        s.temporary = temporary;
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
    if (s.inPlace) {
        s.CopyInPlace();
        HANDLE h = s.handle; // the new file goes with its handle
        s.handle = INVALID_HANDLE_VALUE;
        CloseHandle(h);
        return;
    }
    if (s.replacing) {
        // The old file's ACL, attributes and streams go to the new one.
        // The mark comes off and the handle closes first, as ReplaceFileW
        // opens the file by its name: a process ended in between leaves it.
        // The attributes are given here too: Wine's ReplaceFileW moves the
        // file without them.
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = s.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (basic.FileAttributes != 0 &&
            !SetFileInformationByHandle(s.handle, FileBasicInfo, &basic, sizeof basic))
            s.Fail();
        if (!MarkForDeletion(s.handle, false))
            s.Fail();
        HANDLE h = s.handle;
        s.handle = INVALID_HANDLE_VALUE;
        CloseHandle(h);
        if (!ReplaceFileW(WidePath(s.target).c_str(), WidePath(s.temporary).c_str(), nullptr, 0, nullptr,
                          nullptr)) {
            DWORD error = GetLastError();
            DeleteFileW(WidePath(s.temporary).c_str());
            SetLastError(error);
            s.Fail();
        }
        return;
    }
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

} // namespace quentra::platform
