// SPDX-License-Identifier: MIT
// Signals after a commit on POSIX systems: kept by the handler of the
// temporary files (temporary_files_posix.cpp), which sees every one.

#include "conversion/platform/commit_signals.h"
#include "conversion/platform/temporary_files_posix.h"

namespace quentra::platform {

SignalsAfterCommit::SignalsAfterCommit() {
    InstallSignalHandler();
    KeepSignalsAfterCommit(true);
}

SignalsAfterCommit::~SignalsAfterCommit() { KeepSignalsAfterCommit(false); }

int SignalsAfterCommit::Kept() const { return KeptSignal(); }

void SignalsAfterCommit::Honour() { RaiseKeptSignal(); }

} // namespace quentra::platform
