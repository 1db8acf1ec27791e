// SPDX-License-Identifier: MIT
// Quentra: converts EpiData notes files into tab-delimited text files (or
// workbooks, CSV files and datasets), in a window.

#include "quentra_version.h"
#include "unit1.h"

#include "window/main_window.h"

#include <QApplication>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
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
                return quentra::main_window::kEmptyNotesFileName;
            if (++names > 1)
                return quentra::main_window::SecondNotesFileProblem(argument);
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
            return quentra::main_window::UnknownOptionProblem(argument);
    }
    return std::string();
}

// What a user is told when there is no display to show the window on: the
// installed program is started from terminals, SSH sessions and scripts
// too, where Qt would otherwise end the process with an abort and a text
// about platform plugins.
int NoDisplay(const char *why) {
    std::fprintf(stderr, quentra::main_window::kNoDisplay, why);
    std::fflush(stderr);
    return 1;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// The value of Qt's option NAME (-NAME VALUE, -NAME=VALUE, --NAME...) in
// the arguments, or null.
const char *QtOptionValue(int argc, char *argv[], const char *name) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (argv[i][0] != '-')
            continue;
        const char *option = argv[i] + (argv[i][1] == '-' ? 2 : 1);
        const std::size_t length = std::strlen(name);
        if (std::strncmp(option, name, length) != 0)
            continue;
        if (option[length] == '=')
            return option + length + 1;
        if (option[length] == '\0' && i + 1 < argc)
            return argv[i + 1];
    }
    return nullptr;
}

// True when Qt would look for an X or Wayland display and none is named:
// its default platforms (xcb, wayland) need DISPLAY or WAYLAND_DISPLAY (or
// -display); offscreen, minimal, vnc, eglfs and the like need neither.
bool DisplayMissing(int argc, char *argv[]) {
    const char *platform = QtOptionValue(argc, argv, "platform");
    if (!platform)
        platform = std::getenv("QT_QPA_PLATFORM");
    const bool set = platform && *platform;
    if (set && std::strncmp(platform, "xcb", 3) != 0 && std::strncmp(platform, "wayland", 7) != 0)
        return false;
    const auto named = [](const char *variable) {
        const char *value = std::getenv(variable);
        return value && *value;
    };
    if (named("DISPLAY") || QtOptionValue(argc, argv, "display"))
        return false;
    // Qt's Wayland plugin also finds the compositor's default socket, so a
    // Wayland platform asked for by name is left to try.
    return !named("WAYLAND_DISPLAY") && !(set && std::strncmp(platform, "wayland", 7) == 0);
}
#endif

// While the application starts: a display that cannot be opened (DISPLAY
// names a gone X server, say) is fatal to Qt, which would abort; we end
// with our words and exit code 1, and Qt's after them, for the case that
// something else stopped it. Qt's messages meanwhile wait, so that ours
// comes first; they are passed on once the application has started.
QtMessageHandler gQtHandler = nullptr;
struct HeldMessage {
    QtMsgType type;
    QString category;
    QString text;
};
QList<HeldMessage> gHeld;
void StartupMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtFatalMsg) {
        gHeld.append({type, QString::fromUtf8(context.category ? context.category : ""), message});
        return;
    }
    NoDisplay(quentra::main_window::kDisplayNotOpened);
    std::fprintf(stderr, "%s\n", quentra::main_window::kWhatQtSaid);
    for (const HeldMessage &held : gHeld)
        std::fprintf(stderr, "  %s\n", qPrintable(held.text));
    std::fprintf(stderr, "  %s\n", qPrintable(message));
    std::fflush(stderr);
    std::_Exit(1);
}
void PassHeldMessages() {
    for (const HeldMessage &held : gHeld) {
        const QByteArray category = held.category.toUtf8();
        const QMessageLogContext context(nullptr, 0, nullptr,
                                         category.isEmpty() ? nullptr : category.constData());
        gQtHandler(held.type, context, held.text);
    }
    gHeld.clear();
}

// A usage error: what is wrong, then the usage; exit code 2.
int UsageError(const std::string &problem) {
    std::fprintf(stderr, "%s%s\n", quentra::main_window::kUsageErrorStart, problem.c_str());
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
            std::printf("%s\n", quentra::main_window::kVersionText);
            return 0;
        }
    }
    const std::string problem = UsageProblem(argc, argv);
    if (!problem.empty())
        return UsageError(problem);

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (DisplayMissing(argc, argv))
        return NoDisplay(quentra::main_window::kDisplayEmpty);
#endif
    gQtHandler = qInstallMessageHandler(StartupMessage);
    QApplication application(argc, argv); // takes Qt's own options out of argv
    qInstallMessageHandler(gQtHandler);
    PassHeldMessages();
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
        return UsageError(argv[first][0] == '\0' ? std::string(quentra::main_window::kEmptyNotesFileName)
                                                 : quentra::main_window::UnknownOptionProblem(argv[first]));
    if (argc - first > 1)
        return UsageError(quentra::main_window::SecondNotesFileProblem(argv[first + 1]));

    TForm1 Form1;
    QApplication::setWindowIcon(Form1.windowIcon()); // the message boxes' too
    if (first < argc)
        Form1.OpenNotesFile(argv[first]);
    Form1.show();
    Form1.activateWindow(); // the keyboard, on Button1, even without a window manager
    application.exec();
    return 0;
}
