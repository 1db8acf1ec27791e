// SPDX-License-Identifier: MIT
#include "summary_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QTextDocument>
#include <QTimer>

SummaryView::SummaryView(QWidget *parent) : QPlainTextEdit(parent), menu_(new QMenu(this)) {
    setReadOnly(true);
    // A caret to read by, and a selection, but nothing to change.
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::StrongFocus);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(0); // the text at the corner, as a label's
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    menu_->setObjectName(QStringLiteral("SummaryMenu"));
    TakePaletteColours();
}

void SummaryView::setText(const QString &text) { setPlainText(text); }

void SummaryView::SetCopyAction(QAction *copy) {
    addAction(copy);
    menu_->addAction(copy);
}

QPalette SummaryView::Theme() const {
    // The window's, which follows the application's.
    return parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
}

void SummaryView::TakePaletteColours() {
    // Its own colours: the theme's background for text (white in a light
    // theme) and its colour for text that stands out (blue in a light
    // theme); a dark or high-contrast theme brings its own.
    QPalette colours = palette();
    const QPalette theme = Theme();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Text, theme.color(group, QPalette::Link));
    setPalette(colours);
}

bool SummaryView::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::PaletteChange:
        // The theme's palette reaches the window (Qt tells a child so):
        // its colour for links again. Taking it changes the palette once
        // more, then nothing is left to take.
        if (palette().color(QPalette::Text) != Theme().color(QPalette::Link))
            TakePaletteColours();
        break;
    case QEvent::ShortcutOverride:
        // Ctrl+C is the window's (the whole summary), not the text's own
        // copy of a selection.
        if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QPlainTextEdit::event(event);
}

void SummaryView::keyPressEvent(QKeyEvent *event) {
    // Shift+F10 and the Menu key open the menu at the caret; Qt leaves
    // Shift+F10 to the program.
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (shiftF10 || (event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier)) {
        OpenMenu(viewport()->mapToGlobal(cursorRect().bottomRight()), true);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void SummaryView::contextMenuEvent(QContextMenuEvent *event) {
    if (event->reason() == QContextMenuEvent::Mouse)
        OpenMenu(event->globalPos(), false);
    else
        OpenMenu(viewport()->mapToGlobal(cursorRect().bottomRight()), true);
}

void SummaryView::OpenMenu(const QPoint &globalPosition, bool byKeyboard) {
    if (menu_->actions().isEmpty())
        return;
    // Opened by a key, the menu's entry is chosen at once, as Enter takes
    // it and a screen reader says it.
    if (byKeyboard)
        QTimer::singleShot(0, menu_, [this] { menu_->setActiveAction(menu_->actions().first()); });
    menu_->exec(globalPosition);
}
