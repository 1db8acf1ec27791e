// SPDX-License-Identifier: MIT
// Standard error held off on Windows.

#include "conversion/platform/standard_error.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace quentra::platform {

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
