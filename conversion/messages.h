// SPDX-License-Identifier: MIT
// The texts the conversion library says to its user, all written in
// messages.cpp: the stops, the refusal of an output that is a notes file,
// the notices of a conversion and running out of memory. The failure
// table's texts are the system layer's (platform/failures.cpp), the
// windows' own texts are theirs, the converter's own cli/messages.h's.
#pragma once

#include "conversion/stop.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quentra {

namespace formats {
enum class OutputFormat; // formats/output_formats.h
struct FormatReport;
} // namespace formats

// The text of a stop: in a message box (lines split by CR), naming the
// notes file; and in one line that follows the file's name and ": ".
std::string StopMessage(Stop stop, const std::string &notesFileName);
const char *StopLine(Stop stop);

// The text of TableModesDiffer, naming its two notes files.
std::string TableModesDifferText(const std::string &first, const std::string &second);

// The text of SameFileFailure.
extern const char kOutputIsNotesFileText[];
// What a failure in the system's temporary folder is about, before the
// folder's name: "temporary folder /tmp: E/A-Fehler 28.".
extern const char kTemporaryFolderName[];

// What a conversion to `format` tells beyond its summary, in the words of
// the converter, one line each: characters written as U+FFFD, bytes the
// code page does not define, notes continued in further note columns, a
// record or key column written as text and the value that made it so, the
// code page bytes above 127 were read in by default. The converter puts
// each after its name and the output's; the window shows them together.
// `commandLine`: the line on the code page says how to name another.
std::vector<std::string> ConversionNotices(formats::OutputFormat format, const formats::FormatReport &report,
                                           bool commandLine);

// While an output written in place waits for another program's lock on
// it; in one line after the output's name and ": ".
extern const char kWaitingForOutput[];
// An earlier run writing the output in place was cut off: its old bytes,
// kept in the file `keptPath`, were put back over it (`putBack`), or are
// kept there still; in one line after the output's name.
std::string EarlierRunCutOffText(const std::string &keptPath, bool putBack);

// A text as a one-line message shows it: control characters, which would
// break the line or steer a terminal, as \r, \n, \t or \xHH; a text of more
// than `maxCharacters` characters cut after them, with "...".
std::string OneLineText(const std::string &utf8, std::size_t maxCharacters = static_cast<std::size_t>(-1));

// The report of a failure that escapes a conversion: its memory ran out.
extern const char kOutOfMemory[];

} // namespace quentra
