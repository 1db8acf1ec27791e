// SPDX-License-Identifier: MIT
// Quentra: converts EpiData notes files into tab-delimited text files.

#include "unit1.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kUsage[] = "Usage: quentra [NOTESFILE]\n"
                      "Converts an EpiData notes file (.not) into a tab-delimited text file, in a window.\n"
                      "NOTESFILE is taken as if chosen with the button \"EpiData notes file\".\n"
                      "\n"
                      "  --help     show this help and exit\n"
                      "  --version  show the version and exit\n";

} // namespace

int main(int argc, char *argv[]) {
    // Answered before the application starts, so that no display is needed.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("quentra 1.0\n", stdout);
            return 0;
        }
    }

    QApplication application(argc, argv); // takes Qt's own options out of argv
    // The name is the caption of every message box. It is not set as the
    // display name, which some platforms would append to the window's
    // caption.
    QApplication::setApplicationName(QStringLiteral("Quentra"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));

    // Names, not options: the notes file, after an optional "--"; an empty
    // name names no file.
    int first = 1;
    const bool namesOnly = first < argc && std::strcmp(argv[first], "--") == 0;
    if (namesOnly)
        ++first;
    const bool nameBad = first < argc && (argv[first][0] == '\0' || (!namesOnly && argv[first][0] == '-'));
    if (argc - first > 1 || nameBad) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    TForm1 Form1;
    QApplication::setWindowIcon(Form1.windowIcon()); // the message boxes' too
    if (first < argc)
        Form1.OpenNotesFile(argv[first]);
    Form1.show();
    Form1.activateWindow(); // the keyboard, on Button1, even without a window manager
    application.exec();
    return 0;
}
