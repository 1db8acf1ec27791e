// SPDX-License-Identifier: MIT
// The window's status for assistive technology: an object without size of
// the role "notification", named with a status and shown each time one is
// told. Qt's AT-SPI bridge sends its showing; Orca speaks a notification
// that is shown, its name after its role, without moving the focus.
#pragma once

#include <QString>
#include <QWidget>

class StatusNotice : public QWidget {
    Q_OBJECT

  public:
    explicit StatusNotice(QWidget *parent = nullptr);

    // Tells `text`: named with it, shown again.
    void Announce(const QString &text);
};

// Installs the roles that Qt's widgets do not give by themselves: the
// notification's, and a frame's for the main window (a plain QWidget is
// otherwise a "filler" to AT-SPI). Once, before the window is made.
void InstallAccessibleRoles();
