// SPDX-License-Identifier: MIT
// Signals that arrive once an output has replaced the old one: the run
// did what was asked, and says so before the signal takes its course.
#pragma once

namespace quentra::platform {

// While one exists, a signal that would end the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) and arrives after an output was committed does not end
// it at once: it is kept, for the program to honour once it has recorded
// the run's success. Before the commit, such a signal ends the process as
// ever (its temporary files removed, the old output whole). Nothing on
// Windows, where no such signal reaches the program.
class SignalsAfterCommit {
  public:
    SignalsAfterCommit();
    // Forgets a kept signal: the program that did not honour it chose so.
    ~SignalsAfterCommit();
    SignalsAfterCommit(const SignalsAfterCommit &) = delete;
    SignalsAfterCommit &operator=(const SignalsAfterCommit &) = delete;

    // The signal kept since an output was committed, 0 for none.
    int Kept() const;
    // Ends the process by the kept signal, as it would have ended without
    // being kept; returns when none was kept.
    void Honour();
};

} // namespace quentra::platform
