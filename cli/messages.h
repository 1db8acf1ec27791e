// SPDX-License-Identifier: MIT
// The converter's own texts, all written in messages.cpp: its help, the
// names it gives the standard streams, its usage errors and the words it
// puts around the library's texts (conversion/messages.h). The names in
// them come as a one-line message shows them (control characters escaped).
#pragma once

#include <cstddef>
#include <string>

namespace quentra::cli {

// The program's name, ahead of each of its messages.
extern const char kProgram[];

// The help text; the formats it offers are those this build writes.
std::string Usage();

// What a message names instead of a standard stream.
extern const char kStandardInputName[];
extern const char kStandardOutputName[];

// A usage error: the problem, and where to find the help.
std::string UsageErrorLine(const std::string &problem);
std::string OptionNeedsValue(const std::string &option);
std::string OptionGivenTwice(const std::string &longName);
std::string UnknownOption(const std::string &option);
std::string UnknownFormat(const std::string &format);
std::string UnknownSummary(const std::string &summary);
extern const char kNoNotesFile[];
extern const char kEmptyNotesFileName[];
extern const char kEmptyOutputFileName[];
extern const char kStandardInputInTable[];
extern const char kStandardInputNeedsOutput[];
extern const char kEmptyOutputFolderName[];
extern const char kOutputAndOutputFolder[];

// A format this build was made without (`library`: what it needs).
std::string FormatNotBuilt(const std::string &format, const std::string &library);

// The refusal of a command whose output would overwrite one of its notes
// files.
std::string OutputOverwritesNotes(const std::string &output, const std::string &notes);

// The refusal of a command in which two notes files would have one output.
std::string SameOutputFor(const std::string &output, const std::string &notes, const std::string &otherNotes);

// A notes file of a table left unread, and the table left unwritten,
// because `notes` (the first) was not converted.
std::string NotReadForTable(const std::string &notes);
std::string TableNotWritten(const std::string &notes);
std::string TableCutShort(const std::string &notes); // on standard output, some rows already out
// The line ahead of the summary of a table of `files` notes files.
std::string TableOf(const std::string &output, std::size_t files);

// The line ahead of a summary when a command converts several files.
std::string ConvertedTo(const std::string &notes, const std::string &output);

// A table the format cannot take (the format's text), nothing written.
std::string NothingWritten(const std::string &refusal);

} // namespace quentra::cli
