// SPDX-License-Identifier: MIT
// Quentra: converts EpiData notes files into tab-delimited text files (or
// workbooks, CSV files and datasets), in a window.

#include "quentra_version.h"
#include "unit1.h"

#include "conversion/main_window.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The help, with line ends for a terminal.
const std::string kUsage = quentra::main_window::WithLineBreaks(quentra::main_window::kUsage, "\n");

// Qt's own options, which QApplication takes out of the arguments; those
// in the first list take the next argument as their value.
const char *const kQtOptionsWithValue[] = {"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "qwindowgeometry",
                                           "geometry",
                                           "qwindowtitle",
                                           "title",
                                           "qwindowicon",
                                           "icon",
                                           "session",
                                           "style",
                                           "stylesheet",
                                           "display",
                                           "name",
                                           "visual"};
const char *const kQtFlags[] = {"reverse", "testability", "widgetcount", "nograb", "dograb"};

// What is wrong with the arguments when they are anything but Qt's options
// and at most one notes file (nothing when they are right): told before Qt
// starts, so that no display is needed.
std::string UsageProblem(int argc, char *argv[]) {
    int names = 0;
    bool namesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (!namesOnly && std::strcmp(argument, "--") == 0) {
            namesOnly = true;
            continue;
        }
        if (namesOnly || argument[0] != '-') {
            if (argument[0] == '\0')
                return "an empty notes file name";
            if (++names > 1)
                return std::string("a second notes file: ") + argument;
            continue;
        }
        const char *option = argument + (argument[1] == '-' ? 2 : 1); // Qt takes -x and --x alike
        const char *equals = std::strchr(option, '=');
        const std::string name(option, equals ? equals - option : std::strlen(option));
        bool known = false;
        for (const char *withValue : kQtOptionsWithValue) {
            if (name == withValue) {
                known = true;
                if (!equals)
                    ++i; // the value
            }
        }
        for (const char *flag : kQtFlags)
            known = known || (name == flag && !equals);
        if (!known && name != "qmljsdebugger")
            return std::string("unknown option: ") + argument;
    }
    return std::string();
}

// A usage error: what is wrong, then the usage; exit code 2.
int UsageError(const std::string &problem) {
    std::fprintf(stderr, "quentra: %s\n", problem.c_str());
    std::fputs(kUsage.c_str(), stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[]) {
    // Answered before the application starts, so that no display is needed.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage.c_str(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("quentra " QUENTRA_VERSION "\n", stdout);
            return 0;
        }
    }
    const std::string problem = UsageProblem(argc, argv);
    if (!problem.empty())
        return UsageError(problem);

    QApplication application(argc, argv); // takes Qt's own options out of argv
    // The name is the caption of every message box. It is not set as the
    // display name, which some platforms would append to the window's
    // caption.
    QApplication::setApplicationName(QStringLiteral("Quentra"));
    QApplication::setApplicationVersion(QStringLiteral(QUENTRA_VERSION));

    // Names, not options: the notes file, after an optional "--"; an empty
    // name names no file.
    int first = 1;
    const bool namesOnly = first < argc && std::strcmp(argv[first], "--") == 0;
    if (namesOnly)
        ++first;
    const bool nameBad = first < argc && (argv[first][0] == '\0' || (!namesOnly && argv[first][0] == '-'));
    if (nameBad)
        return UsageError(argv[first][0] == '\0' ? std::string("an empty notes file name")
                                                 : std::string("unknown option: ") + argv[first]);
    if (argc - first > 1)
        return UsageError(std::string("a second notes file: ") + argv[first + 1]);

    TForm1 Form1;
    QApplication::setWindowIcon(Form1.windowIcon()); // the message boxes' too
    if (first < argc)
        Form1.OpenNotesFile(argv[first]);
    Form1.show();
    Form1.activateWindow(); // the keyboard, on Button1, even without a window manager
    application.exec();
    return 0;
}
