// SPDX-License-Identifier: MIT
// Where a spool file lives: the temporary folder, else the output's.

#include "conversion/platform/spool_file.h"

#include "conversion/platform/temporary_files.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace quentra::platform {

namespace {

// The failure text for a folder: a missing one is a folder on the path that
// does not exist, not a missing file.
std::string FolderFailureText(int error, const std::string &folder) {
    return FailureText(error, folder + "/");
}

} // namespace

TemporaryFolderFailure::TemporaryFolderFailure(int errorNumber, std::string folder)
    : IoFailure(errorNumber, FolderFailureText(errorNumber, folder)), folder_(std::move(folder)) {}

SpoolFile::SpoolFile(std::string fallbackFolder)
    : handle_(-1), folder_(TemporaryFolder()), fallbackFolder_(std::move(fallbackFolder)) {
    int error = 0;
    if (spool_files::Create(folder_, handle_, error))
        return;
    if (fallbackFolder_.empty())
        throw TemporaryFolderFailure(error, folder_);
    // The temporary folder cannot be used at all: the output's instead.
    inTemporaryFolder_ = false;
    folder_ = fallbackFolder_;
    if (!spool_files::Create(folder_, handle_, error))
        throw IoFailure(error, FolderFailureText(error, folder_));
}

SpoolFile::~SpoolFile() { spool_files::Close(handle_); }

void SpoolFile::Fail(int error) const {
    if (inTemporaryFolder_ && !spool_files::IsSizeLimit(error))
        throw TemporaryFolderFailure(error, folder_);
    throw IoFailure(error, FolderFailureText(error, folder_));
}

bool SpoolFile::MoveToFallback(int &error) {
    if (!inTemporaryFolder_ || fallbackFolder_.empty())
        return false;
    std::intptr_t moved = -1;
    if (!spool_files::Create(fallbackFolder_, moved, error))
        return false;
    std::vector<char> buffer(std::size_t{1} << 20);
    for (std::uint64_t at = 0; at < end_;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(end_ - at, buffer.size()));
        std::size_t got = 0;
        if (!spool_files::Read(handle_, at, buffer.data(), want, got, error) || got == 0 ||
            !spool_files::WriteAll(moved, at, buffer.data(), got, error)) {
            spool_files::Close(moved);
            return false;
        }
        at += got;
    }
    spool_files::Close(handle_);
    handle_ = moved;
    folder_ = fallbackFolder_;
    inTemporaryFolder_ = false;
    return true;
}

void SpoolFile::WriteAt(std::uint64_t offset, const char *data, std::size_t size) {
    int error = 0;
    if (!spool_files::WriteAll(handle_, offset, data, size, error)) {
        if (!spool_files::IsFull(error))
            Fail(error);
        // The temporary folder is full: what the file holds goes to the
        // output's folder, and the write is made there.
        int moveError = 0;
        if (!MoveToFallback(moveError)) {
            if (!inTemporaryFolder_ || fallbackFolder_.empty())
                Fail(error); // this folder's failure: nowhere else to go
            // The output's folder failed too: its failure is the output's.
            throw IoFailure(moveError, FolderFailureText(moveError, fallbackFolder_));
        }
        if (!spool_files::WriteAll(handle_, offset, data, size, error))
            Fail(error);
    }
    end_ = std::max(end_, offset + size);
}

std::size_t SpoolFile::ReadAt(std::uint64_t offset, char *data, std::size_t size) {
    int error = 0;
    std::size_t done = 0;
    if (!spool_files::Read(handle_, offset, data, size, done, error))
        Fail(error);
    return done;
}

void SpoolFile::Clear() {
    int error = 0;
    if (!spool_files::Empty(handle_, error))
        Fail(error);
    end_ = 0;
}

} // namespace quentra::platform
