// SPDX-License-Identifier: MIT
#include "status_notice.h"

#include <QAccessible>
#include <QAccessibleWidget>

StatusNotice::StatusNotice(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StatusNotice"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 0, 0);
    hide();
}

void StatusNotice::Announce(const QString &text) {
    setAccessibleName(text);
    // Each status anew, the same text again too.
    hide();
    show();
}

namespace {

QAccessibleInterface *AccessibleRole(const QString &className, QObject *object) {
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("StatusNotice"))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    if (className == QLatin1String("TForm1") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

} // namespace

void InstallAccessibleRoles() {
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(AccessibleRole);
        installed = true;
    }
}
