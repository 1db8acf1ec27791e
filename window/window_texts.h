// SPDX-License-Identifier: MIT
// The texts the two main windows (Qt and Win32) show and tell, each written
// once: captions, dialog titles, messages, the help and the usage errors.
// The controls' captions at start stay in the layout (main_window.h),
// beside the places and fonts they are drawn with; the conversion's own
// texts (its stops, failures and notices) are the library's.
#pragma once

#include "conversion/messages.h"
#include "quentra_version.h"

#include <string>

namespace quentra {
namespace main_window {

// The caption of the window (the major and minor version), and the
// application title that captions every message box.
inline constexpr char kFormCaption[] = "Quentra " QUENTRA_VERSION_MAJOR_MINOR;
inline constexpr char kApplicationTitle[] = "Quentra";

inline constexpr char kOpenDialogTitle[] = "read EpiData .not file";
inline constexpr char kSaveDialogTitle[] = "output file";

// The context menu of the summary, and the key that does the same, as the
// menu shows it beside the entry.
inline constexpr char kCopyCommand[] = "Copy";
inline constexpr char kCopyShortcut[] = "Ctrl+C";

// What assistive technology is told beyond the captions: the summary's
// name and what it says about itself, and the start of the description
// of a button once the file it uses is chosen (a screen reader reads it
// after the button's caption).
inline constexpr char kSummaryName[] = "Summary";
inline constexpr char kSummaryDescription[] = "Ctrl+C copies the whole summary.";
inline constexpr char kNotesFileDescription[] = "Notes file: ";
inline constexpr char kOutputFileDescription[] = "Output file: ";
// Between the two files of the Start conversion button's description.
inline constexpr char kDescriptionSeparator[] = "; ";

// The messages for a choice that is missing: Button2 before a notes file,
// and Button3 before either file or before the output file.
inline constexpr char kSpecifyNotesFileMessage[] = "Specify the EpiData notes file!";
inline constexpr char kSpecifyNotesAndOutputMessage[] = "Specify EpiData notes file and output file!";
inline constexpr char kSpecifyOutputMessage[] = "Specify output file!";

// The text of the report for a failure that escapes a handler: the
// library's, as the converter tells it.
using quentra::kOutOfMemory;

// The program's help, for `quentra --help` and a usage error (told after
// what is wrong); a CR starts a new line.
inline constexpr char kUsage[] =
    "Usage: quentra [NOTESFILE]\r"
    "Converts an EpiData notes file (.not) into a tab-delimited text file, in a window;\r"
    "its save dialog also writes an Excel workbook, CSV, a Stata or an SPSS dataset.\r"
    "NOTESFILE is taken as if chosen with the button \"EpiData notes file\".\r"
    "\r"
    "  --help     show this help and exit\r"
    "  --version  show the version and exit\r";

// The answer to `quentra --version`.
inline constexpr char kVersionText[] = "quentra " QUENTRA_VERSION;

// What is wrong with the arguments of `quentra`, told as "quentra: " and
// the problem, then the help.
inline constexpr char kUsageErrorStart[] = "quentra: ";
inline constexpr char kEmptyNotesFileName[] = "an empty notes file name";
std::string UnknownOptionProblem(const std::string &option);
std::string SecondNotesFileProblem(const std::string &name);

// What the Qt program tells on its standard error when there is no display
// to show the window on (the installed program is started from terminals,
// SSH sessions and scripts too): kNoDisplay with the reason for "%s", and,
// when Qt could not open the display, what Qt said after it.
inline constexpr char kNoDisplay[] =
    "quentra: %s.\n"
    "Start Quentra from a desktop session, over SSH with X forwarding (ssh -X),\n"
    "or on a virtual display: xvfb-run -a quentra NOTESFILE (xvfb-run comes with\n"
    "Debian's package xvfb). quentra-convert converts without a display.\n";
inline constexpr char kDisplayEmpty[] =
    "there is no display to show the window on (DISPLAY and WAYLAND_DISPLAY are empty)";
inline constexpr char kDisplayNotOpened[] = "the display could not be opened to show the window on";
inline constexpr char kWhatQtSaid[] = "What Qt said:";

// The failure of the Win32 window that the system would not create, with
// the system's failure number.
std::string WindowNotCreatedMessage(unsigned long failure);

// The message for a file dialog that did not open on `name`, or refused
// it (with the dialog's failure number): what the window does instead.
std::string DialogRefusedMessage(const std::string &name, unsigned long failure, const char *instead);
inline constexpr char kNotesFileKept[] = "The notes file stays as it is.";
inline constexpr char kOutputFileKept[] = "The output file is kept as proposed.";

} // namespace main_window
} // namespace quentra
