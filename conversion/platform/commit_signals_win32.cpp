// SPDX-License-Identifier: MIT
// Signals after a commit on Windows: none reach the program that could be
// kept, so there is nothing to keep.

#include "conversion/platform/commit_signals.h"

namespace quentra::platform {

SignalsAfterCommit::SignalsAfterCommit() = default;
SignalsAfterCommit::~SignalsAfterCommit() = default;
int SignalsAfterCommit::Kept() const { return 0; }
void SignalsAfterCommit::Honour() {}

} // namespace quentra::platform
