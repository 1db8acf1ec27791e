// SPDX-License-Identifier: MIT
// The process priority on Windows.

#include "conversion/platform/priority.h"

#include <windows.h>

namespace quentra::platform {

void SetHighPriority() { SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS); }
void SetNormalPriority() { SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS); }

} // namespace quentra::platform
