// SPDX-License-Identifier: MIT
// The priority of the process during a conversion run.
#pragma once

namespace quentra::platform {

// Raises the priority of the whole process for a conversion run, where the
// system allows it; a refused change is ignored.
void SetHighPriority();
// Sets the process back to normal priority; a refused change is ignored.
void SetNormalPriority();

// Raises the priority for its lifetime, so that every way out of a run,
// exceptions included, ends at normal priority.
class HighPriorityScope {
  public:
    HighPriorityScope() { SetHighPriority(); }
    ~HighPriorityScope() { SetNormalPriority(); }
    HighPriorityScope(const HighPriorityScope &) = delete;
    HighPriorityScope &operator=(const HighPriorityScope &) = delete;
};

} // namespace quentra::platform
