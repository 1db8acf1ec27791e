// SPDX-License-Identifier: MIT
// Standard error held off on POSIX systems.

#include "conversion/platform/standard_error.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace quentra::platform {

StandardErrorHeld::StandardErrorHeld() {
    std::fflush(stderr);
    saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nowhere >= 0)
        dup2(nowhere, 2);
    if (nowhere >= 0)
        close(nowhere);
}

StandardErrorHeld::~StandardErrorHeld() {
    int error = errno; // the caller's to report
    std::fflush(stderr);
    if (saved_ >= 0) {
        dup2(saved_, 2);
        close(saved_);
    }
    errno = error;
}

} // namespace quentra::platform
