// SPDX-License-Identifier: MIT
// File identities on Windows: the volume's serial number and the file's
// 128-bit identifier where the file system gives one, else its 64-bit index.
// Both questions about names, which file a name leads to and whether two
// names lead to one file, are answered here, through the wide functions, at
// any length.

#include "conversion/platform/file_identity.h"
#include "conversion/platform/wide_names_win32.h"

#include <windows.h>

#include <cstring>

namespace quentra::platform {

namespace {

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle, bool folders = false) {
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetFileType(handle) != FILE_TYPE_DISK)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) ||
        (!folders && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)))
        return std::nullopt;
    FileIdentity identity;
    identity.volume = info.dwVolumeSerialNumber;
    FILE_ID_INFO id;
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        identity.volume = id.VolumeSerialNumber;
        std::memcpy(&identity.file, id.FileId.Identifier, 8);
        std::memcpy(&identity.fileHigh, id.FileId.Identifier + 8, 8);
    } else {
        identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return identity;
}

// The identity of what `path` leads to; with `folders`, a folder's too.
std::optional<FileIdentity> IdentityOfName(const std::string &path, bool folders) {
    if (!IsWideName(path))
        return std::nullopt; // names no file; opening it reports why
    // Opened for neither reading nor writing, shared in every way: asking
    // a file its identity must not get in the way of anyone using it.
    const std::wstring wide = WidePath(path);
    HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<FileIdentity> identity = IdentityOfHandle(handle, folders);
    CloseHandle(handle);
    return identity;
}

} // namespace

std::optional<FileIdentity> IdentityOf(const std::string &path) { return IdentityOfName(path, false); }

bool SameExistingFile(const std::string &a, const std::string &b) {
    std::optional<FileIdentity> first = IdentityOfName(a, true);
    std::optional<FileIdentity> second = first ? IdentityOfName(b, true) : std::nullopt;
    return first && second && *first == *second;
}

std::optional<FileIdentity> IdentityOf(StandardStream stream) {
    return IdentityOfHandle(
        GetStdHandle(stream == StandardStream::Input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE));
}

bool IsStandardOutput(const std::string &path) {
    std::optional<FileIdentity> output = IdentityOf(StandardStream::Output);
    return output && IdentityOf(path) == output;
}

} // namespace quentra::platform
