// SPDX-License-Identifier: MIT
// The failure table on Windows.

#include "conversion/platform/failures.h"

#include <string>

#include <windows.h>

namespace quentra::platform {

using namespace failure_texts;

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

} // namespace quentra::platform
