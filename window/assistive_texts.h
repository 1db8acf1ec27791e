// SPDX-License-Identifier: MIT
// What both windows tell assistive technology (a screen reader) beyond
// what they show: the gist of a run's end, announced as a status, and the
// descriptions that tie each button to the file it uses. Written once
// here; each window hands them to its toolkit's accessibility interface.
#pragma once

#include "window/conversion_run.h"

#include <string>

namespace quentra {
namespace main_window {

// The gist of a summary (the library's nine lines, each after a CR): its
// number of notes and of cases, as "2 notes, 1 case". A text that is not
// such a summary is its own gist, with its line breaks made spaces.
std::string SummaryGist(const std::string &summary);

// A message (a stop's, a failure's) as one line for a status: each line
// break a space.
std::string StatusLine(const std::string &message);

// The accessible description of `button` while Label5 shows `notesCaption`
// and Label6 `outputCaption`: Button1 names the notes file, Button2 the
// output file, Button3 both; empty while the file is not chosen, and
// always for Button4.
std::string ButtonDescription(Button button, const std::string &notesCaption,
                              const std::string &outputCaption);

} // namespace main_window
} // namespace quentra
