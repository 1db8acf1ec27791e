// SPDX-License-Identifier: MIT
// The summary area (Label8): read-only text that the keyboard reaches (Tab
// after Exit) and a screen reader reads line by line through its text
// interface; it shows the summary as plain text in the layout's place,
// its colours taken from the palette. Its context menu, one Copy entry,
// opens with the mouse, the Menu key and Shift+F10, and is made once, so
// that assistive technology finds the same entry every time it opens.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QString>

class SummaryView : public QPlainTextEdit {
    Q_OBJECT
    // As the label it stands for: what it shows.
    Q_PROPERTY(QString text READ text WRITE setText)

  public:
    explicit SummaryView(QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString &text);

    // The entry of the context menu; the window's action, whose shortcut
    // (Ctrl+C, shown beside it) works wherever the focus is.
    void SetCopyAction(QAction *copy);
    QMenu *ContextMenu() const { return menu_; }

  protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

  private:
    QPalette Theme() const;
    void TakePaletteColours();
    void OpenMenu(const QPoint &globalPosition, bool byKeyboard);

    QMenu *menu_;
};
