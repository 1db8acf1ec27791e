// SPDX-License-Identifier: MIT
// Writes that fail as writes, not as signals that end the process.
#pragma once

namespace quentra::platform {

// A write to a pipe whose reader went away (SIGPIPE) or beyond the
// process's file-size limit (SIGXFSZ) fails as an ordinary write does,
// instead of ending the process: where the program has not chosen what
// those signals do, they are ignored from now on. Nothing on Windows.
void WriteFailuresNotSignals();
// How many writes of this process have met its file-size limit since
// WriteFailuresNotSignals(): for a library that writes files without
// checking every write, whose work is then cut short unseen.
unsigned FileSizeLimitsMet();

} // namespace quentra::platform
