// SPDX-License-Identifier: MIT
#include "window/window_texts.h"

namespace quentra {
namespace main_window {

// Builds the messages that contain a value known only at run time, by joining it to fixed wording.
std::string UnknownOptionProblem(const std::string &option) { return "unknown option: " + option; }

std::string SecondNotesFileProblem(const std::string &name) { return "a second notes file: " + name; }

std::string WindowNotCreatedMessage(unsigned long failure) {
    return "The main window cannot be created (" + std::to_string(failure) + ")";
}

std::string DialogRefusedMessage(const std::string &name, unsigned long failure, const char *instead) {
    // The CRs give the name a line of its own; `instead` ends the message and must not be null.
    return "The file dialog cannot show\r" + name + "\r(its failure " + std::to_string(failure) + "). " +
           instead;
}

} // namespace main_window
} // namespace quentra
