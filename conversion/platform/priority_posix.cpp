// SPDX-License-Identifier: MIT
// The process priority on POSIX systems.

#include "conversion/platform/priority.h"

#include <sys/resource.h>

namespace quentra::platform {

// Nice values stand in for the Windows priority classes: 0 is normal, and
// -10 sits about as far above it as the high class does. Lowering the nice
// value needs a privilege most users lack; the refusal is ignored.
void SetHighPriority() { (void)setpriority(PRIO_PROCESS, 0, -10); }
void SetNormalPriority() { (void)setpriority(PRIO_PROCESS, 0, 0); }

} // namespace quentra::platform
