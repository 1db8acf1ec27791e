// SPDX-License-Identifier: MIT
// Writes on Windows, which has no signals for them.

#include "conversion/platform/write_signals.h"

namespace quentra::platform {

// Windows has no signals for a broken pipe or a file-size limit: its writes
// fail as they are.
void WriteFailuresNotSignals() {}
unsigned FileSizeLimitsMet() { return 0; }

} // namespace quentra::platform
