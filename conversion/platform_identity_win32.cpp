// SPDX-License-Identifier: MIT
// File identities on Windows: the volume's serial number and the file's
// 128-bit identifier where the file system gives one, else its 64-bit index.

#include "conversion/platform.h"

#include <windows.h>

#include <cstring>

namespace quentra::platform {

namespace {

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetFileType(handle) != FILE_TYPE_DISK)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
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

} // namespace

std::optional<FileIdentity> IdentityOf(const std::string &path) {
    // Opened for neither reading nor writing, shared in every way: asking
    // a file its identity must not get in the way of anyone using it.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<FileIdentity> identity = IdentityOfHandle(handle);
    CloseHandle(handle);
    return identity;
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
