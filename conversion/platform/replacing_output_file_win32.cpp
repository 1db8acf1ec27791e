// SPDX-License-Identifier: MIT
// Outputs replaced only when whole. The temporary file is marked for
// deletion as soon as it is created, so that however the process ends
// (Ctrl+C, a failure, TerminateProcess) the system removes it with the
// last handle; only the commit takes the mark away, in the same moment as
// it renames the file.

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

ReplacingOutputFile::ReplacingOutputFile(const std::string &path, ReplacementNotices *notices)
    : state_(new State) {
    (void)notices; // no lock to wait for: a file in use is refused (a sharing violation)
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

} // namespace quentra::platform
