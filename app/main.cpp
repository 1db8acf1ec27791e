// Quentra: converts EpiData notes files into tab-delimited text files.

#include "unit1.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    // The name is the caption of every message box. It is not set as the
    // display name, which some platforms would append to the window's
    // caption.
    QApplication::setApplicationName(QStringLiteral("Quentra"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quentra.xpm")));

    TForm1 Form1;
    Form1.show();
    application.exec();
    return 0;
}
