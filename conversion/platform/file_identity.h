// SPDX-License-Identifier: MIT
// Which file a name or a standard stream leads to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quentra::platform {

// True when `path` leads to the very file, pipe or terminal that standard
// output is open on (a regular file only, on Windows).
bool IsStandardOutput(const std::string &path);

// True when both names lead to one existing file, however they are
// written (links, "." and "..", another letter case where the file system
// ignores it).
bool SameExistingFile(const std::string &a, const std::string &b);

// Which file a name or a standard stream leads to: the device and the
// inode, or on Windows the volume's serial number and the file's index.
// Two names or streams with equal identities are one file.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::uint64_t fileHigh = 0; // ReFS file identities are 128 bits
    bool operator==(const FileIdentity &other) const {
        return volume == other.volume && file == other.file && fileHigh == other.fileHigh;
    }
};
// The identity of the existing regular file `path` names (after links);
// nothing for a name that leads to no regular file.
std::optional<FileIdentity> IdentityOf(const std::string &path);
enum class StandardStream { Input, Output };
// The identity of the regular file a standard stream is open on; nothing
// for a terminal, a pipe or anything else that is no regular file.
std::optional<FileIdentity> IdentityOf(StandardStream stream);

} // namespace quentra::platform
