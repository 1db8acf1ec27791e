// SPDX-License-Identifier: MIT
// What the platform layer's replacing output on POSIX systems takes from
// its temporary files (temporary_files_posix.cpp): the staging
// files, their registration for the clean-up after a signal, and the
// signals held while a file comes into being or an output is committed.
// Only the platform layer's POSIX sources include it.
#pragma once

#include <string>

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

namespace quentra::platform {

// Blocks the signals that end a process from outside (not the faults) in
// this thread: while a temporary file comes into being and is registered,
// so that no signal falls between the two; and while an output is
// committed, so that it is never left half moved or half copied.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

  private:
    sigset_t previous_;
};

// A temporary file's name in its folder, registered for the clean-up.
struct TemporaryName {
    int slot = -1;
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
};

// Puts the handler in place for each signal whose handler is not ours:
// checked at every new temporary file, as the program may have set its own
// handler meanwhile, which ours then hands the signal on to.
void InstallSignalHandler();

// Called by a commit while signals are held, once the output is
// replaced: an ending signal after it is kept while a SignalsAfterCommit
// exists (commit_signals.h).
void NoteCommitted();
// How many ending signals reached the handler so far: a wait compares it
// with the count at its start, to end when one came.
unsigned SignalsSeen();
// SignalsAfterCommit's: begin (true) or end (false) keeping signals after
// a commit; the signal kept, 0 for none; raises it again.
void KeepSignalsAfterCommit(bool keep);
int KeptSignal();
void RaiseKeptSignal();

// A fresh name: the process number, the clock and a counter.
std::string FreshName(const std::string &suffix);

// Takes a file out of the clean-up (once moved into place or removed).
void Unregister(TemporaryName &created);

// Takes away a temporary file that was not moved into place.
void RemoveTemporary(int folder, TemporaryName &created);

// The name of a descriptor of this process that opens its file again
// (the kernel follows it to the file, even one without a name).
std::string DescriptorName(int fd);

// A file for the output's bytes in `folder`: without a name where the file
// system allows it (O_TMPFILE), else under a fresh name (`named` then
// holds it). `needName`: the file must be able to get a name later.
int CreateStaging(int folder, mode_t mode, bool needName, TemporaryName &named);

// Removes what a run of ours that ended by SIGKILL (or a crash) left in
// `folder`: files named as the staging files are (".quentra-PID-….tmp")
// whose process is gone and which no process holds locked. Another
// program's files, and a live run's, are never touched.
void RemoveLeftovers(int folder);

// A folder's descriptor for creating, linking and renaming in it; a folder
// the process may search but not read is reached by an O_PATH descriptor.
int OpenFolder(const std::string &folder);

} // namespace quentra::platform
