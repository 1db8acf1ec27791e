// SPDX-License-Identifier: MIT
// An output file replaced only once the new one is whole.
#pragma once

#include <cstddef>
#include <string>

namespace quentra::platform {

// What replacing an output tells its program while it goes on, for the
// program to word and pass on to its user.
class ReplacementNotices {
  public:
    virtual ~ReplacementNotices() = default;
    // Another program holds a lock on the output, which is written in
    // place: the commit waits until it lets go (told once, before waiting).
    virtual void WaitingForOutput() = 0;
    // The wait told of is over.
    virtual void OutputReleased() = 0;
    // An earlier run writing this output in place was cut off (SIGKILL, a
    // power cut) and left the output's old bytes in the file `keptPath`
    // beside it: `putBack`, they are the output again and the file is
    // gone; else they are still kept there, the output maybe a mixture.
    virtual void EarlierRunCutOff(const std::string &keptPath, bool putBack) = 0;
};

// A file that replaces `path` only once it is whole, keeping what the file
// is. The bytes go to a file of their own first, which on Linux has no
// name until the commit (O_TMPFILE), so that nothing is left behind
// whatever ends the process; a file system without unnamed files gets a
// fresh name beside the output. Commit() then, once every byte is written:
// - a new file, or a regular file with one link whose owner, permissions,
//   extended attributes and ACLs the new one can take: the new file is
//   given them, synced, and moved over the output (the folder synced too);
// - a file that replacing would change (more than one link, an owner or
//   attribute the process cannot give, a folder it cannot create in, a
//   sticky folder refusing the move, a descriptor's name): the new bytes
//   are copied over it and the rest cut off, under a lock that keeps
//   another run's copy out. Space is reserved and the size limit checked
//   first, the old bytes are kept aside in the system's temporary folder,
//   and a copy that fails puts them back; signals that end the process
//   wait until the copy is done (SIGKILL and a power cut cannot);
// - an output that is no regular file (a device, a pipe) is written
//   directly, as OutputFile does.
// A symbolic link as `path` is followed and the file it leads to written,
// the link kept; a name of a descriptor (/dev/fd/3, /dev/stdout,
// /proc/self/fd/3) is opened as that descriptor, never by its link's text,
// and one of this process is written at its position, not cut.
//
// Until Commit() returns, the output is as it was: a failure, the
// destructor without Commit(), or a signal that ends the process (POSIX: a
// handler removes the named temporary files of this process, then the
// signal takes its course; Windows: the file is deleted when its handle
// closes) leaves no temporary file behind. The clean-up removes only files
// this process created. Every failure throws IoFailure about `path`.
class ReplacingOutputFile {
  public:
    // `notices`, when given, hears what the replacement has to tell while
    // it goes on; it must outlive the file.
    explicit ReplacingOutputFile(const std::string &path, ReplacementNotices *notices = nullptr);
    ~ReplacingOutputFile();
    ReplacingOutputFile(const ReplacingOutputFile &) = delete;
    ReplacingOutputFile &operator=(const ReplacingOutputFile &) = delete;

    void Write(const char *data, std::size_t size);
    // Closes the file and moves it over the output.
    void Commit();

  private:
    struct State;
    State *state_;
};

// The folder that holds the file `path` names, links followed: where the
// temporary files of its replacement go.
std::string OutputFolder(const std::string &path);

} // namespace quentra::platform
