// SPDX-License-Identifier: MIT
// Writes that fail instead of ending the process, on POSIX systems.

#include "conversion/platform/write_signals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace quentra::platform {

namespace {

std::atomic<unsigned> fileSizeLimitsMet{0};

void NoteFileSizeLimit(int) { fileSizeLimitsMet.fetch_add(1, std::memory_order_relaxed); }

} // namespace

void WriteFailuresNotSignals() {
    // A reader that went away and a file-size limit end a write with EPIPE
    // and EFBIG, which are reported, instead of a silent death. The limit
    // is counted too, for a library that does not check its writes. A
    // program that chose a disposition of its own keeps it.
    for (int signalNumber : {SIGPIPE, SIGXFSZ}) {
        struct sigaction current;
        if (sigaction(signalNumber, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
            current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action = {};
        action.sa_handler = signalNumber == SIGPIPE ? SIG_IGN : NoteFileSizeLimit;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

unsigned FileSizeLimitsMet() { return fileSizeLimitsMet.load(std::memory_order_relaxed); }

} // namespace quentra::platform
