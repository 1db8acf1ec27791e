// SPDX-License-Identifier: MIT
// The main window, driven as a user would: buttons clicked, the modal file
// dialogs and message boxes answered from a timer once they are up.

#include "unit1.h"

#include "window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace main_window = quentra::main_window;
using quentra::formats::OutputFormat;

namespace {

// Runs `act` on the next modal widget of class Modal as soon as it is up
// and has the keyboard, as a user would wait for it: a file dialog takes a
// typed name only in its focused name field, and otherwise returns the file
// selected in its list.
template <class Modal> void WhenModal(std::function<void(Modal *)> act) {
    // The timer has no parent and outlives this call, so a helper is armed first and the button
    // clicked afterwards: the click does not return until the modal dialog has closed, and the
    // timer fires inside that dialog's own event loop.
    auto *poll = new QTimer;
    poll->setInterval(5);
    // The lambda captures by value and is not mutable, so a plain int could not be counted up in
    // it. The shared pointer gives all polls one counter.
    auto inactivePolls = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, act, inactivePolls] {
        // The cast yields null for a modal widget of another class. Two waiters can therefore be
        // pending at once, one for a file dialog and one for the question it raises, and each
        // answers its own kind.
        auto *modal = qobject_cast<Modal *>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        // Visible but inactive polls are counted. The first 399 wait, the 400th goes ahead anyway:
        // at 5 ms each that is about two seconds, after which a platform that never activates the
        // window no longer holds up the test.
        if (!modal->isActiveWindow() && ++*inactivePolls < 400)
            return;
        // Stopped before acting, because `act` may open a nested event loop, as confirming a file
        // name does when the overwrite question appears. A timer still running would then run
        // `act` a second time.
        poll->stop();
        // Deletion is deferred because this code runs inside the timer's own signal, in a lambda
        // that the connection owns.
        poll->deleteLater();
        act(modal);
    });
    poll->start();
}

// What a dialog looked like when it opened.
struct DialogSeen {
    QString title;
    QStringList nameFilters;
    QString defaultSuffix;
    // Differs from the AnyFile that openDialogSettings expects, so a record that was never filled
    // fails that test.
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    bool confirmsOverwrite = false;
    QString directory;
    QStringList selected;
};

// Answers the next file dialog: with `fileName` confirmed, or cancelled
// when it is empty; records what the dialog showed.
void AnswerFileDialog(const QString &fileName, DialogSeen *seen = nullptr) {
    // `seen` is captured as a pointer and written while the dialog is up, so the caller's record
    // must live until the click that opens the dialog has returned.
    WhenModal<QFileDialog>([fileName, seen](QFileDialog *dialog) {
        if (seen) {
            seen->title = dialog->windowTitle();
            seen->nameFilters = dialog->nameFilters();
            seen->defaultSuffix = dialog->defaultSuffix();
            seen->fileMode = dialog->fileMode();
            seen->acceptMode = dialog->acceptMode();
            // Qt's option is the negative one, so it is inverted here: the record is true when the
            // dialog will ask before replacing a file.
            seen->confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            seen->directory = dialog->directory().absolutePath();
            seen->selected = dialog->selectedFiles();
        }
        // An empty name means Cancel, not an empty entry. AcceptOutput() relies on this through
        // its default argument.
        if (fileName.isEmpty()) {
            dialog->reject();
        } else {
            // Typed into the name field, as a user would.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(fileName);
            // QFileDialog declares accept() protected while QDialog has it public. The cast makes
            // the call compile, and as the function is virtual the file dialog's own checks still
            // run, the overwrite question among them.
            static_cast<QDialog *>(dialog)->accept();
        }
    });
}

// Answers the next save dialog as a user would: the entry `entry` of its
// type list chosen (none when negative), then `typed` typed over the name
// (the name shown kept when it is empty) and confirmed; records the name
// the dialog showed once the entry was chosen.
void AnswerSaveDialog(int entry, const QString &typed, QString *nameAfterEntry = nullptr,
                      QString *entryShown = nullptr, bool confirm = true) {
    WhenModal<QFileDialog>([=](QFileDialog *dialog) {
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(types && name);
        // The entry as the list shows it: selectedNameFilter() gives the
        // name alone up to Qt 6.7, the name with its pattern from Qt 6.8,
        // while the list shows the name alone in both.
        if (entryShown)
            *entryShown = types->currentText();
        if (entry >= 0) {
            // What the list sends when the user picks an entry.
            types->setCurrentIndex(entry);
            emit types->activated(entry);
            emit types->textActivated(types->itemText(entry));
        }
        if (nameAfterEntry)
            *nameAfterEntry = name->text();
        if (!typed.isEmpty())
            name->setText(typed);
        if (confirm)
            static_cast<QDialog *>(dialog)->accept();
        else
            dialog->reject();
    });
}

// Filled by AnswerMessageBox. `shown` tells a box that never came from one with empty contents.
// NoIcon is both the default and an expected value, so the icon alone does not prove that a box
// appeared; the tests compare the text too.
struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    Qt::TextFormat format = Qt::AutoText;
    bool shown = false;
};

// Closes the next message box with `key` and records it.
void AnswerMessageBox(BoxSeen *seen, int key = Qt::Key_Return) {
    WhenModal<QMessageBox>([seen, key](QMessageBox *box) {
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->buttons = static_cast<int>(box->buttons().size());
        seen->format = box->textFormat();
        // The key goes to the box itself. Return presses the default button and Escape the escape
        // button; in a box with one button both close it. All fields are recorded before this,
        // while the box is still open.
        QTest::keyClick(box, static_cast<Qt::Key>(key));
    });
}

// A window whose message operation fails once, as any operation of a
// handler could.
class FailingForm : public TForm1 {
  public:
    // Armed by the test after the window is up. Empty means that messages are shown normally.
    std::function<void()> failure; // throws
    void ShowMessage(const std::string &text) override {
        if (failure) {
            // Moved out and cleared before the call, because a throwing call does not come back to
            // clear it afterwards. The explicit null is needed since a moved-from std::function
            // has an unspecified value. The second message thus reaches the base class.
            auto fail = std::move(failure);
            failure = nullptr;
            fail();
        }
        TForm1::ShowMessage(text);
    }
};

// Drags `urls` onto the window and drops them; true when the window
// accepted the drag.
bool Drop(QWidget *window, const QList<QUrl> &urls) {
    // The events keep a pointer to this data and do not own it, so it has to outlive both of them.
    QMimeData data;
    data.setUrls(urls);
    // A point inside the window's 792 x 369 pixels. The events are sent straight to the window,
    // whichever control lies at that point.
    const QPoint at(400, 200);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    // sendEvent delivers synchronously, so the answer can be read at once. A refused drag gets no
    // drop event, just as a real drag and drop would not deliver one.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return true;
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

  private:
    // Lives from init() to cleanup(), which destroys it before the folder is removed.
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QTemporaryDir> dir;

    QString Path(const QString &name) const { return dir->filePath(name); }
    // Writes the bytes unchanged and returns the full path. A short write counts as a failure. It
    // ends the program through qFatal because QVERIFY leaves its function with a plain return,
    // which a function with a result cannot use.
    QString WriteNotes(const QString &name, const QByteArray &bytes) const {
        QFile file(Path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write a notes file");
        return Path(name);
    }
    // The macro holds the fixture folder as a string literal and is joined to the slash at compile
    // time. An unreadable fixture ends the run, so a comparison never takes place against empty
    // bytes.
    static QByteArray Fixture(const char *name) {
        QFile file(QStringLiteral(QUENTRA_FIXTURES "/") + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read a fixture");
        return file.readAll();
    }
    // The file need not exist: the open dialog accepts any name, and several tests choose one that
    // was never written.
    void ChooseNotes(const QString &path) {
        AnswerFileDialog(path);
        form->Button1->click();
    }
    // Without a path the dialog is cancelled, which right after taking a notes file accepts the
    // proposed name, for example study.not.txt for study.not. Once an output has been accepted,
    // the same call leaves it as it is.
    void AcceptOutput(const QString &path = QString()) {
        AnswerFileDialog(path);
        form->Button2->click();
    }
    // Asks the window for its focus widget, not the application, so the answer does not depend on
    // the window being active.
    QWidget *Focus() const { return form->focusWidget(); }
    // Follows the focus chain from the widget after the given one and skips those that Tab does
    // not stop at, such as the labels. The chain is a ring, so starting from a tab stop the loop
    // ends at the latest back at that widget.
    static QWidget *NextTabStop(QWidget *widget) {
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus));
        return widget;
    }

  private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        form = std::make_unique<TForm1>();
        form->show();
        // Showing a window is asynchronous. Waiting here lets the tests start with a window that
        // is really up.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() {
        // The window goes first, so nothing of it is still using the folder when that is deleted.
        form.reset();
        // By the bytes of its names: Qt cannot remove a file whose name is
        // not UTF-8, and the folder would stay behind.
        std::error_code ignored;
        // encodeName gives the folder's name as the file system has it, and the standard library
        // then walks the contents by their raw bytes. The error_code overload does not report a
        // failed removal by an exception, which would otherwise leave the slot.
        std::filesystem::remove_all(QFile::encodeName(dir->path()).toStdString(), ignored);
    }

    void startState() {
        QCOMPARE(form->windowTitle(), QStringLiteral("Quentra 1.0"));
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form->size(), QSize(792, 369));
        QCOMPARE(form->pos(), QPoint(135, 168));
        QVERIFY(form->Label5->text().isEmpty());
        QVERIFY(form->Label6->text().isEmpty());
        QVERIFY(form->Label8->text().isEmpty());
        // Later tests depend on this starting point: to show that the focus stays put they first
        // move it to another button.
        QCOMPARE(Focus(), form->Button1);
        QVERIFY(!form->windowIcon().isNull());
        QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    }

    void controls_data() {
        // The values streamed into a row must follow the columns in this order and type, and
        // QFETCH must name them alike.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("pixelSize");
        // The shared layout (its values are checked in the library's tests);
        // the title's width follows its text.
        for (const main_window::Control &c : main_window::kControls)
            if (QLatin1String(c.name) != QLatin1String("Label7"))
                QTest::addRow("%s", c.name) << c.name << QRect(c.left, c.top, c.width, c.height)
                                            << QString::fromLatin1(c.caption) << c.fontHeight;
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(int, pixelSize);
        // Controls are looked up by object name, so the names in the shared table must match those
        // the form gives its widgets.
        auto *control = form->findChild<QWidget *>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
        // Labels and buttons both have a "text" property, so one line reads either without knowing
        // the class.
        QCOMPARE(control->property("text").toString(), caption);
        QCOMPARE(control->font().pixelSize(), pixelSize);
        QVERIFY(control->font().bold());
        // Applies to labels alone. Plain text keeps file names from being read as markup, and
        // having no focus keeps labels out of the tab order that NextTabStop walks.
        if (auto *label = qobject_cast<QLabel *>(control)) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(label->wordWrap());
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        }
    }

    void titleLabelAndSummaryArea() {
        QCOMPARE(form->Label7->pos(), QPoint(182, 22));
        QCOMPARE(form->Label7->text(),
                 QStringLiteral("Quentra: Convert EpiData notes file into tab-delimited text file"));
        QCOMPARE(form->Label7->font().pixelSize(), 13);
        QVERIFY(!form->Label7->wordWrap());
        QCOMPARE(form->Label8->font().family(), QStringLiteral("Courier New"));
        // Blue on white in Qt's light palette, whose colour for links is
        // blue and for the text's background white; another theme's own.
        QCOMPARE(form->Label8->palette().color(QPalette::Text), QColor(Qt::blue));
        QCOMPARE(form->Label8->palette().color(QPalette::Base), QColor(Qt::white));
        // A dark theme, as it reaches the window.
        QPalette dark = form->palette();
        dark.setColor(QPalette::Base, QColor(0, 0, 0));
        dark.setColor(QPalette::Link, QColor(255, 255, 0));
        form->setPalette(dark);
        const QColor text = form->Label8->palette().color(QPalette::Text);
        const QColor base = form->Label8->palette().color(QPalette::Base);
        QCOMPARE(text, QColor(255, 255, 0));
        QCOMPARE(base, QColor(0, 0, 0));
    }

    // The layout's fonts exist only on Windows; elsewhere fonts of the same
    // widths stand in, so that every caption fits inside its control.
    void captionsFit_data() {
        QTest::addColumn<QString>("name");
        for (const char *name : {"Button1", "Button2", "Button3", "Button4"})
            QTest::addRow("%s", name) << name;
    }
    void captionsFit() {
        QFETCH(QString, name);
        auto *button = form->findChild<QPushButton *>(name);
        QVERIFY(button);
        const QString family = QFontInfo(button->font()).family();
        QVERIFY2(QStringList({"MS Sans Serif", "Liberation Sans", "Arimo"}).contains(family),
                 qPrintable("drawn in " + family + ", not in Liberation Sans (Debian's fonts-liberation2)"));
        // The style's own room around the caption, and a margin beyond it.
        const int margin = 4;
        const QSize needed = button->sizeHint();
        QVERIFY2(needed.width() + 2 * margin <= button->width() && needed.height() <= button->height(),
                 qPrintable(QStringLiteral("needs %1 x %2 of %3 x %4")
                                .arg(needed.width())
                                .arg(needed.height())
                                .arg(button->width())
                                .arg(button->height())));
    }
    void titleAndSummaryFit() {
        QCOMPARE(QFontInfo(form->Label7->font()).family(), QFontInfo(form->Button1->font()).family());
        QVERIFY(form->Label7->geometry().right() < form->width() - 23);
        const QFontMetrics title(form->Label7->font());
        QVERIFY(title.horizontalAdvance(form->Label7->text()) <= form->Label7->width());
        // The summary's nine lines, the widest as wide as a run can make them.
        const QString family = QFontInfo(form->Label8->font()).family();
        QVERIFY2(QStringList({"Courier New", "Liberation Mono", "Cousine"}).contains(family),
                 qPrintable("drawn in " + family));
        const QFontMetrics summary(form->Label8->font());
        QVERIFY(9 * summary.lineSpacing() <= form->Label8->height());
        QVERIFY(summary.horizontalAdvance(QStringLiteral("Records from 65535 (min) to 65535 (max)")) <
                form->Label8->width());
    }

    void tabOrderAndAccelerators() {
        // Three steps cover the four buttons. Any other widget that accepted Tab between them
        // would turn up here as the next stop.
        QCOMPARE(NextTabStop(form->Button1), form->Button2);
        QCOMPARE(NextTabStop(form->Button2), form->Button3);
        QCOMPARE(NextTabStop(form->Button3), form->Button4);
        // A button takes its shortcut from the letter after the ampersand in its caption.
        // mnemonic() applies the same conversion, "&n" giving Alt+N, so the comparison follows the
        // platform's handling of such keys.
        QCOMPARE(form->Button1->shortcut(), QKeySequence(QKeySequence::mnemonic(QStringLiteral("&n"))));
        QCOMPARE(form->Button4->shortcut(), QKeySequence(QKeySequence::mnemonic(QStringLiteral("&E"))));
    }

    void controlsStayWhenResized() {
        // Much smaller than the layout: Button4 starts at y = 315 and so lies below a height of
        // 200. The controls keep their coordinates and are neither moved nor shrunk to fit.
        form->resize(400, 200);
        QCOMPARE(form->Button4->geometry(), QRect(190, 315, 101, 35));
        QCOMPARE(form->Label8->geometry(), QRect(23, 150, 745, 146));
    }

    void openDialogSettings() {
        DialogSeen seen;
        AnswerFileDialog(QString(), &seen);
        form->Button1->click();
        QCOMPARE(seen.title, QStringLiteral("read EpiData .not file"));
        QCOMPARE(seen.nameFilters.value(0), QStringLiteral("EpiData .not file (*.not*)"));
        // Just the beginning is compared, which leaves the rest of the pattern open.
        QVERIFY(seen.nameFilters.value(1).startsWith(QStringLiteral("all files (*")));
        // AnyFile lets a name be confirmed for which no file exists. Tests that take an unwritten
        // notes file, failureReport among them, need this.
        QCOMPARE(seen.fileMode, QFileDialog::AnyFile);
        QCOMPARE(seen.acceptMode, QFileDialog::AcceptOpen);
        QVERIFY(seen.defaultSuffix.isEmpty());
    }

    void cancellingTheOpenDialogChangesNothing() {
        // The focus starts on Button1, and click() does not move it. Setting it to Button4 first
        // makes any unwanted move visible.
        form->Button4->setFocus();
        AnswerFileDialog(QString());
        form->Button1->click();
        QVERIFY(form->Label5->text().isEmpty());
        QVERIFY(form->OutputFileName().isEmpty());
        QCOMPARE(Focus(), form->Button4);
    }

    void takingANotesFile() {
        // study.not is not written in this test: taking a notes file just records the name, and a
        // missing file shows up when the conversion starts.
        ChooseNotes(Path("study.not"));
        QCOMPARE(form->Label5->text(), Path("study.not"));
        QCOMPARE(form->NotesFileName(), Path("study.not"));
        QCOMPARE(form->NotesFolder(), dir->path() + "/");
        QCOMPARE(form->NotesBaseName(), QStringLiteral("study.not"));
        // The proposal exists at once, but Label6 stays empty until the save dialog has been
        // answered. The form thus keeps a proposed name apart from an accepted one.
        QCOMPARE(form->OutputFileName(), Path("study.not.txt"));
        QVERIFY(form->Label6->text().isEmpty());
        QCOMPARE(Focus(), form->Button2);

        // The open dialog offers the last choice again.
        DialogSeen seen;
        AnswerFileDialog(QString(), &seen);
        form->Button1->click();
        QCOMPARE(seen.selected.value(0), Path("study.not"));
    }

    void choosingTheSameNotesFileKeepsEverything() {
        WriteNotes("study.not", Fixture("example1.not"));
        ChooseNotes(Path("study.not"));
        AcceptOutput(Path("chosen.txt"));
        form->Button3->click();
        QVERIFY(!form->Label8->text().isEmpty());
        // The run left the focus on Button4. A newly taken notes file would move it to Button2, so
        // finding it still on Button1 proves that the second choice was treated as no change.
        form->Button1->setFocus();
        ChooseNotes(Path("study.not"));
        QCOMPARE(form->Label6->text(), Path("chosen.txt"));
        QVERIFY(!form->Label8->text().isEmpty());
        QCOMPARE(Focus(), form->Button1);
    }

    void anotherNotesFileDropsTheOutputChoice() {
        WriteNotes("study.not", Fixture("example1.not"));
        ChooseNotes(Path("study.not"));
        AcceptOutput(Path("chosen.txt"));
        // Run the conversion first so that there is a summary to lose. Without it the check that
        // Label8 is empty would prove nothing.
        form->Button3->click();
        // The same path in another letter case is another file.
        ChooseNotes(Path("STUDY.not"));
        QCOMPARE(form->Label5->text(), Path("STUDY.not"));
        QVERIFY(form->Label6->text().isEmpty());
        QVERIFY(form->Label8->text().isEmpty());
        QCOMPARE(form->OutputFileName(), Path("STUDY.not.txt"));
        QCOMPARE(Focus(), form->Button2);
    }

    void defaultOutputNames_data() {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("output");
        // The ".txt" is added to the whole name and does not replace an extension, so a.b.not
        // becomes a.b.not.txt.
        QTest::addRow("extension kept") << "a.b.not"
                                        << "a.b.not.txt";
        QTest::addRow("no extension") << "notes"
                                      << "notes.txt";
    }
    void defaultOutputNames() {
        QFETCH(QString, notes);
        QFETCH(QString, output);
        ChooseNotes(Path(notes));
        QCOMPARE(form->OutputFileName(), Path(output));
    }

    void outputFileBeforeNotesFile() {
        BoxSeen box;
        AnswerMessageBox(&box);
        form->Button2->click();
        QVERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("Specify the EpiData notes file!"));
        QCOMPARE(box.title, QStringLiteral("Quentra"));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons, 1);
        // A missing choice sends the focus to the button that supplies it, here the one for the
        // notes file.
        QCOMPARE(Focus(), form->Button1);
    }

    void saveDialogSettingsAndCancelAcceptsTheDefault() {
        ChooseNotes(Path("study.not"));
        DialogSeen seen;
        AnswerFileDialog(QString(), &seen);
        form->Button2->click();
        QCOMPARE(seen.title, QStringLiteral("output file"));
        QCOMPARE(seen.nameFilters,
                 QStringList({"tab-delimited text (*.txt)", "Excel workbook (*.xlsx)", "CSV, UTF-8 (*.csv)",
                              "Stata dataset (*.dta)", "SPSS dataset (*.sav)"}));
        QCOMPARE(seen.defaultSuffix, QStringLiteral("txt"));
        QCOMPARE(seen.acceptMode, QFileDialog::AcceptSave);
        QVERIFY(seen.confirmsOverwrite);
        QCOMPARE(seen.directory, dir->path());
        // The dialog opens with the proposal filled in although no output has been accepted yet,
        // which is why Cancel has a name to fall back on.
        QCOMPARE(seen.selected.value(0), Path("study.not.txt"));
        // Cancelling right after a notes file accepts the default name.
        QCOMPARE(form->Label6->text(), Path("study.not.txt"));
        QCOMPARE(Focus(), form->Button3);
    }

    // Each entry of the save dialog: the proposal takes the entry's
    // extension, and the accepted output its format.
    void saveDialogEntries_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("name");
        // The format travels as an int, a type that QCOMPARE can print when the values differ.
        QTest::addColumn<int>("format");
        QTest::addRow("tab-delimited text") << 0 << "study.not.txt" << int(OutputFormat::Tsv);
        QTest::addRow("Excel workbook") << 1 << "study.not.xlsx" << int(OutputFormat::Xlsx);
        QTest::addRow("CSV, UTF-8") << 2 << "study.not.csv" << int(OutputFormat::Csv);
        QTest::addRow("Stata dataset") << 3 << "study.not.dta" << int(OutputFormat::Dta);
        QTest::addRow("SPSS dataset") << 4 << "study.not.sav" << int(OutputFormat::Sav);
    }
    void saveDialogEntries() {
        QFETCH(int, entry);
        QFETCH(QString, name);
        QFETCH(int, format);
        ChooseNotes(Path("study.not"));
        QString shown, entryShown;
        // With nothing typed, the name confirmed is the proposal as the chosen entry has changed
        // it.
        AnswerSaveDialog(entry, QString(), &shown, &entryShown);
        form->Button2->click();
        QCOMPARE(entryShown, QStringLiteral("tab-delimited text")); // preselected
        QCOMPARE(shown, name);
        QCOMPARE(form->Label6->text(), Path(name));
        QCOMPARE(int(form->OutputFormat()), format);
        QCOMPARE(Focus(), form->Button3);

        // Opened again, the dialog shows that entry; Cancel keeps name and
        // format.
        entryShown.clear();
        AnswerSaveDialog(-1, QString(), nullptr, &entryShown, false);
        form->Button2->click();
        // The entry's index is also the index into kSaveFilter, so the rows above must keep that
        // table's order.
        QCOMPARE(entryShown, QString::fromLatin1(main_window::kSaveFilter[entry].name));
        QCOMPARE(int(form->OutputFormat()), format);
        QCOMPARE(form->Label6->text(), Path(name));
    }

    // A typed name's own extension decides; else the entry does, and a
    // name without an extension gets the entry's.
    void typedExtensionRule_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<int>("format");
        QTest::addRow("xlsx typed, text chosen") << 0 << "typed.xlsx"
                                                 << "typed.xlsx" << int(OutputFormat::Xlsx);
        // The extension is recognised in any letter case and outranks the chosen SPSS entry, while
        // the name keeps its capitals.
        QTest::addRow("upper case") << 4 << "TYPED.CSV"
                                    << "TYPED.CSV" << int(OutputFormat::Csv);
        QTest::addRow("no extension") << 3 << "plain"
                                      << "plain.dta" << int(OutputFormat::Dta);
        // An extension that belongs to no format is left alone: table.dat is not turned into
        // table.dat.sav, and the entry decides that it is written as SPSS.
        QTest::addRow("other extension") << 4 << "table.dat"
                                         << "table.dat" << int(OutputFormat::Sav);
    }
    void typedExtensionRule() {
        QFETCH(int, entry);
        QFETCH(QString, typed);
        QFETCH(QString, accepted);
        QFETCH(int, format);
        ChooseNotes(Path("study.not"));
        AnswerSaveDialog(entry, Path(typed));
        form->Button2->click();
        QCOMPARE(form->Label6->text(), Path(accepted));
        QCOMPARE(int(form->OutputFormat()), format);
    }

    void cancelKeepsTheProposalAndItsFormat() {
        ChooseNotes(Path("study.not"));
        AnswerSaveDialog(1, QString()); // the proposal, as a workbook
        form->Button2->click();
        // Accepting the output moved the focus to Button3. Putting it elsewhere shows that the
        // second, cancelled dialog does not move it again.
        form->Button1->setFocus();
        AnswerFileDialog(QString());
        form->Button2->click();
        QCOMPARE(form->Label6->text(), Path("study.not.xlsx"));
        QCOMPARE(int(form->OutputFormat()), int(OutputFormat::Xlsx));
        QCOMPARE(Focus(), form->Button1);
        // The same name in another format is a new choice.
        WriteNotes("study.not", Fixture("example1.not"));
        form->Button3->click();
        QVERIFY(!form->Label8->text().isEmpty());
        // Written by the run: replacing it is asked about.
        WhenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
        // The SPSS entry is chosen, but the typed .xlsx wins. Name and format then equal the
        // accepted output, so this is no new choice and the summary stays.
        AnswerSaveDialog(4, Path("study.not.xlsx"));
        form->Button2->click();
        QCOMPARE(int(form->OutputFormat()), int(OutputFormat::Xlsx)); // the name's extension decides
        QVERIFY(!form->Label8->text().isEmpty());
        // No format claims .out, so the SPSS entry now decides. The output differs from the one
        // converted, and the summary of the earlier run is cleared.
        AnswerSaveDialog(4, Path("study.not.out"));
        form->Button2->click();
        QCOMPARE(int(form->OutputFormat()), int(OutputFormat::Sav));
        QVERIFY(form->Label8->text().isEmpty());
        // A new notes file proposes text again.
        ChooseNotes(Path("other.not"));
        QCOMPARE(int(form->OutputFormat()), int(OutputFormat::Tsv));
    }

    // Ctrl+C wherever the focus is, or Copy in the summary's menu: the
    // whole summary, with the platform's line breaks.
    void summaryCopy() {
        WriteNotes("study.not", Fixture("summary.not"));
        ChooseNotes(Path("study.not"));
        AcceptOutput();
        form->Button3->click();
        QString expected = QString::fromLatin1(Fixture("summary.summary"));
        expected.chop(1);
        QCOMPARE(Focus(), form->Button4);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        for (QPushButton *button : {form->Button1, form->Button2, form->Button3, form->Button4}) {
            QApplication::clipboard()->setText(QStringLiteral("before"));
            button->setFocus();
            QTest::keyClick(button, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QApplication::clipboard()->text(), expected);
            QCOMPARE(Focus(), button);
        }
        QCOMPARE(form->Label8->actions().size(), 1);
        QAction *copy = form->Label8->actions().first();
        QCOMPARE(copy->text(), QStringLiteral("Copy"));
        // The menu shows the key beside the entry.
        QCOMPARE(copy->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+C"));
        QVERIFY(copy->isShortcutVisibleInContextMenu());
        QApplication::clipboard()->setText(QStringLiteral("before"));
        copy->trigger();
        QCOMPARE(QApplication::clipboard()->text(), expected);
        QCOMPARE(Focus(), form->Button4);

        // In the summary itself, Ctrl+C copies the whole of it too, a part
        // selected or not.
        form->Label8->setFocus();
        form->Label8->moveCursor(QTextCursor::Down);
        form->Label8->moveCursor(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(form->Label8, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), expected);
    }

    // The keyboard opens the summary's menu: Shift+F10 and the Menu key;
    // the same menu, with the same entry, each time.
    void summaryMenuByKeyboard() {
        WriteNotes("study.not", Fixture("summary.not"));
        ChooseNotes(Path("study.not"));
        AcceptOutput();
        form->Button3->click();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Label8->setFocus();
        QMenu *menu = form->Label8->ContextMenu();
        QVERIFY(menu);
        for (const auto &[key, modifiers] :
             {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier},
              std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
            QList<QAction *> offered;
            QTimer::singleShot(0, menu, [menu, &offered] {
                offered = menu->actions();
                menu->close();
            });
            QTest::keyClick(form->Label8, key, modifiers);
            QCOMPARE(offered.size(), 1);
            QCOMPARE(offered.first(), form->Label8->actions().first());
            QCOMPARE(form->findChildren<QMenu *>().size(), 1);
        }
    }

    // The summary is read-only text that Tab reaches after Exit, named for
    // assistive technology; the focus moves of the steps stay the buttons'.
    void summaryReachedByTab() {
        QCOMPARE(NextTabStop(form->Button4), static_cast<QWidget *>(form->Label8));
        QCOMPARE(NextTabStop(form->Label8), static_cast<QWidget *>(form->Button1));
        QVERIFY(form->Label8->isReadOnly());
        QCOMPARE(form->Label8->accessibleName(), QStringLiteral("Summary"));
        QCOMPARE(form->Label8->accessibleDescription(), QStringLiteral("Ctrl+C copies the whole summary."));
    }

    // Each button names, for a screen reader, the file it uses once chosen.
    void buttonsDescribeTheirFiles() {
        for (QPushButton *button : {form->Button1, form->Button2, form->Button3, form->Button4})
            QVERIFY(button->accessibleDescription().isEmpty());
        WriteNotes("study.not", Fixture("summary.not"));
        ChooseNotes(Path("study.not"));
        QCOMPARE(form->Button1->accessibleDescription(), "Notes file: " + Path("study.not"));
        QVERIFY(form->Button2->accessibleDescription().isEmpty());
        QCOMPARE(form->Button3->accessibleDescription(), "Notes file: " + Path("study.not"));
        AcceptOutput(Path("out.txt"));
        QCOMPARE(form->Button2->accessibleDescription(), "Output file: " + Path("out.txt"));
        QCOMPARE(form->Button3->accessibleDescription(),
                 "Notes file: " + Path("study.not") + "; Output file: " + Path("out.txt"));
        QVERIFY(form->Button4->accessibleDescription().isEmpty());
        // Another notes file: the output choice goes, and its description.
        WriteNotes("other.not", Fixture("summary.not"));
        ChooseNotes(Path("other.not"));
        QVERIFY(form->Button2->accessibleDescription().isEmpty());
    }

    // The end of a run is told as a status after the focus moved: the
    // summary's counts, or the message that stopped it.
    void runEndIsAnnounced() {
        WriteNotes("study.not", Fixture("summary.not"));
        ChooseNotes(Path("study.not"));
        AcceptOutput();
        form->Button3->click();
        QCOMPARE(Focus(), form->Button4);
        QVERIFY(form->SummaryStatus->isVisible());
        QCOMPARE(form->SummaryStatus->accessibleName(), QStringLiteral("4 notes, 3 cases"));
        QCOMPARE(form->SummaryStatus->size(), QSize(0, 0));
        QCOMPARE(form->SummaryStatus->focusPolicy(), Qt::NoFocus);

        WriteNotes("empty.not", "Data entry notes for a.rec\r\n\r\n");
        ChooseNotes(Path("empty.not"));
        AcceptOutput();
        WhenModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
        form->Button3->click();
        const QString told = form->SummaryStatus->accessibleName();
        QVERIFY2(told.startsWith(QStringLiteral("There are no entries in the notes file ")),
                 qPrintable(told));
        QVERIFY2(told.endsWith(QStringLiteral("! Conversion stopped.")), qPrintable(told));
        QVERIFY(!told.contains(QLatin1Char('\n')));
    }

    // The menu's Copy (and so Ctrl+C) is offered only while there is a
    // summary to copy.
    void summaryCopyOnlyWithASummary() {
        // The same action object is kept throughout the test, so it must be switched on and off
        // and not replaced.
        QAction *copy = form->Label8->actions().first();
        QVERIFY(!copy->isEnabled());
        WriteNotes("study.not", Fixture("summary.not"));
        ChooseNotes(Path("study.not"));
        AcceptOutput();
        // Accepting an output is not enough; the action follows the summary text, which appears
        // with the conversion.
        QVERIFY(!copy->isEnabled());
        form->Button3->click();
        QVERIFY(copy->isEnabled());
        WriteNotes("other.not", Fixture("summary.not"));
        ChooseNotes(Path("other.not"));
        QVERIFY(form->Label8->text().isEmpty());
        QVERIFY(!copy->isEnabled());
    }

    void saveDialogNamesTheCurrentOutputEveryTime() {
        ChooseNotes(Path("study.not"));
        QDir(dir->path()).mkdir(QStringLiteral("elsewhere"));
        // A folder other than the notes file's, so a dialog that merely went back to the notes
        // folder or its default name would be caught.
        AcceptOutput(Path("elsewhere/out.txt"));
        QCOMPARE(form->Label6->text(), Path("elsewhere/out.txt"));
        DialogSeen seen;
        AnswerFileDialog(QString(), &seen);
        form->Button2->click();
        QCOMPARE(seen.selected.value(0), Path("elsewhere/out.txt"));
    }

    void outputChoiceWhenReadyOrConverted() {
        WriteNotes("study.not", Fixture("example1.not"));
        ChooseNotes(Path("study.not"));
        AcceptOutput();
        form->Button3->click();
        const QString summary = form->Label8->text();
        QVERIFY(!summary.isEmpty());

        // Cancelled: nothing changes, the focus stays.
        form->Button1->setFocus();
        AcceptOutput();
        QCOMPARE(form->Label8->text(), summary);
        QCOMPARE(Focus(), form->Button1);

        // The name shown, confirmed again: the dialog asks before replacing
        // the existing file; yes, and nothing changes either.
        BoxSeen question;
        // Armed before the file dialog's answer, because the question appears inside the dialog's
        // accept(). Both waiters are pending together, and each waits for its own class.
        WhenModal<QMessageBox>([&question](QMessageBox *box) {
            question.shown = true;
            box->button(QMessageBox::Yes)->click();
        });
        AcceptOutput(Path("study.not.txt"));
        QVERIFY(question.shown);
        QCOMPARE(form->Label8->text(), summary);
        QCOMPARE(Focus(), form->Button1);

        // Another name: taken, the summary goes, the focus moves on.
        AcceptOutput(Path("other.txt"));
        QCOMPARE(form->Label6->text(), Path("other.txt"));
        QVERIFY(form->Label8->text().isEmpty());
        QCOMPARE(Focus(), form->Button3);
    }

    // A narrow box keeps room for its caption and the title bar's buttons.
    void narrowMessageBox() {
        // With the notes file taken and no output accepted, starting gives the short message
        // "Specify output file!", whose text would not make a wide box by itself.
        ChooseNotes(Path("study.not"));
        int width = 0;
        QString title;
        // Capturing locals by reference works because the click below returns after the box has
        // closed, while `width` and `title` are still in scope. The size is read before accept(),
        // with the box on screen.
        WhenModal<QMessageBox>([&](QMessageBox *box) {
            width = box->width();
            title = box->windowTitle();
            box->accept();
        });
        form->Button3->click();
        QCOMPARE(title, QStringLiteral("Quentra"));
        // The caption is measured in the application's font made bold, as an estimate of how a
        // title bar draws it, and 150 pixels are added for the bar's buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        QVERIFY2(width >= QFontMetrics(bold).horizontalAdvance(title) + 150,
                 qPrintable(QString::number(width)));
    }

    void startWithoutChoices_data() {
        QTest::addColumn<bool>("notesTaken");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::addRow("nothing chosen") << false << "Specify EpiData notes file and output file!"
                                        << "Button1";
        QTest::addRow("notes file taken") << true << "Specify output file!"
                                          << "Button2";
    }
    void startWithoutChoices() {
        QFETCH(bool, notesTaken);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        if (notesTaken)
            ChooseNotes(Path("study.not"));
        // The focus starts on the button being clicked, so that the move to the button for the
        // missing choice is seen in both rows.
        form->Button3->setFocus();
        BoxSeen box;
        // Escape is used here, where other tests use Return, so both ways of dismissing the box
        // are covered.
        AnswerMessageBox(&box, Qt::Key_Escape);
        form->Button3->click();
        QCOMPARE(box.text, message);
        QCOMPARE(box.title, QStringLiteral("Quentra"));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(Focus()->objectName(), focus);
    }

    void wholeConversion() {
        WriteNotes("study.not", Fixture("summary.not"));
        ChooseNotes(Path("study.not"));
        AcceptOutput();
        form->Button3->click();
        QString expected = QString::fromLatin1(Fixture("summary.summary"));
        expected.chop(1); // the converter's closing line end
        QCOMPARE(form->Label8->text(), expected);
        QCOMPARE(Focus(), form->Button4);
        QFile output(Path("study.not.txt"));
        QVERIFY(output.open(QIODevice::ReadOnly));
        // Compared as raw bytes, so line ends and encoding have to match the fixture too.
        QCOMPARE(output.readAll(), Fixture("summary.txt"));
    }

    void stopMessage() {
        const QString notes = WriteNotes("plain.not", "not a notes file\r\n");
        ChooseNotes(notes);
        AcceptOutput();
        // The conversion button has the focus, and a stopped conversion must leave it there; a
        // successful one would move it to Button4.
        form->Button3->setFocus();
        BoxSeen box;
        AnswerMessageBox(&box);
        form->Button3->click();
        QCOMPARE(box.text,
                 "File \"" + notes +
                     "\"\nis not an original EpiData .not-file for data entry notes!\n\nConversion stopped.");
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        // The message quotes a file name, which may contain characters that automatic detection
        // would take for markup.
        QCOMPARE(box.format, Qt::PlainText);
        // A notes file that is turned down must leave no output behind, not even an empty one.
        QVERIFY(!QFile::exists(Path("plain.not.txt")));
        QCOMPARE(Focus(), form->Button3);
    }

    void failureReport() {
        ChooseNotes(Path("missing.not"));
        AcceptOutput();
        BoxSeen box;
        AnswerMessageBox(&box);
        form->Button3->click();
        QCOMPARE(box.text, QStringLiteral("Datei nicht gefunden."));
        QCOMPARE(box.title, QStringLiteral("Quentra"));
        // The critical icon sets a failure apart from the form's ordinary messages and from a
        // stopped conversion, which have none.
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, 1);
        QVERIFY(form->Label8->text().isEmpty());
        QVERIFY(!QFile::exists(Path("missing.not.txt")));
        // The window goes on working.
        WriteNotes("missing.not", Fixture("example2.not"));
        // Both choices survived the failure, so creating the missing file and clicking again is
        // enough, with no dialog in between.
        form->Button3->click();
        QVERIFY(QFile::exists(Path("missing.not.txt")));
        QCOMPARE(Focus(), form->Button4);
    }

    // Every exception that leaves a handler is reported like an input or
    // output failure, and the window goes on working.
    void everyFailureReported_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<std::function<void()>>("failure");
        QTest::addColumn<QString>("report");
        // Typed as std::function and not left as lambdas, because a row value must have exactly
        // the column's type.
        const std::function<void()> logic = [] { throw std::logic_error("no such state"); };
        const std::function<void()> memory = [] { throw std::bad_alloc(); };
        // The report is the exception's own text with a full stop added. bad_alloc gets a wording
        // of its own in place of its what().
        QTest::addRow("Output file, logic_error") << "Button2" << logic << "no such state.";
        QTest::addRow("Start conversion, logic_error") << "Button3" << logic << "no such state.";
        QTest::addRow("Start conversion, bad_alloc") << "Button3" << memory << "Out of memory.";
    }
    void everyFailureReported() {
        QFETCH(QString, button);
        QFETCH(std::function<void()>, failure);
        QFETCH(QString, report);
        // A second window next to the fixture's own. The waiter looks for the application's modal
        // box and so finds the one this window raises.
        FailingForm failing;
        failing.show();
        QVERIFY(QTest::qWaitForWindowExposed(&failing));
        failing.failure = failure;
        BoxSeen box;
        AnswerMessageBox(&box);
        // Nothing has been chosen in this window, so either button leads straight to ShowMessage,
        // where the armed failure is thrown out of the click handler.
        failing.findChild<QPushButton *>(button)->click();
        QVERIFY(box.shown);
        QCOMPARE(box.text, report);
        QCOMPARE(box.title, QStringLiteral("Quentra"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, 1);
        // Still working: the next message comes.
        BoxSeen next;
        AnswerMessageBox(&next);
        // The failure was used up by the first click, so this message goes through to the base
        // class.
        failing.Button2->click();
        QCOMPARE(next.text, QStringLiteral("Specify the EpiData notes file!"));
    }

    // A notes file named on the command line is taken as the open dialog
    // takes it: a full path, without "." or "..".
    void notesFileFromTheCommandLine() {
        WriteNotes("study.not", Fixture("example1.not"));
        // The name given below is relative, so it needs the test folder as the current one.
        QDir::setCurrent(dir->path());
        // The folder "sub" does not exist here, so the ".." has to be resolved in the text of the
        // path; following it on disk would fail.
        form->OpenNotesFile("./sub/../study.not");
        QCOMPARE(form->Label5->text(), Path("study.not"));
        QCOMPARE(form->OutputFileName(), Path("study.not.txt"));
        QVERIFY(form->Label6->text().isEmpty());
        QCOMPARE(Focus(), form->Button2);
        AcceptOutput();
        form->Button3->click();
        QCOMPARE(Focus(), form->Button4);
        QFile output(Path("study.not.txt"));
        QVERIFY(output.open(QIODevice::ReadOnly));
        QCOMPARE(output.readAll(), Fixture("example1.txt"));
    }

    // A file dropped on the window: as if chosen in the open dialog.
    void droppedFiles_data() {
        // An empty `taken` also means that the drag itself must be refused.
        QTest::addColumn<QStringList>("dropped"); // relative to the folder; "http:" a web address
        QTest::addColumn<QString>("taken");       // empty: the drop is refused
        QTest::addRow("one file") << QStringList{"study.not"} << "study.not";
        // The folder is passed over and the first file after it taken. The remaining file,
        // other.not, is ignored.
        QTest::addRow("folder first") << QStringList{"sub", "study.not", "other.not"} << "study.not";
        QTest::addRow("a folder only") << QStringList{"sub"} << "";
        QTest::addRow("web address") << QStringList{"http:"} << "";
    }
    void droppedFiles() {
        QFETCH(QStringList, dropped);
        QFETCH(QString, taken);
        WriteNotes("study.not", Fixture("example1.not"));
        WriteNotes("other.not", Fixture("example1.not"));
        QDir(dir->path()).mkdir(QStringLiteral("sub"));
        QList<QUrl> urls;
        for (const QString &name : dropped)
            urls << (name == "http:" ? QUrl(QStringLiteral("http://example.org/study.not"))
                                     : QUrl::fromLocalFile(Path(name)));
        form->Button4->setFocus();
        // Drop reports whether the drag was accepted, which has to agree with whether the row
        // names a file to take.
        QCOMPARE(Drop(form.get(), urls), !taken.isEmpty());
        if (taken.isEmpty()) {
            // A refused drop leaves the window as it was: no notes file and the focus still on
            // Button4, where it was put beforehand.
            QVERIFY(form->Label5->text().isEmpty());
            QCOMPARE(Focus(), form->Button4);
            return;
        }
        QCOMPARE(form->Label5->text(), Path(taken));
        QCOMPARE(form->OutputFileName(), Path(taken + ".txt"));
        QCOMPARE(Focus(), form->Button2);
    }

    void droppingTheFileShownKeepsEverything() {
        WriteNotes("study.not", Fixture("example1.not"));
        ChooseNotes(Path("study.not"));
        AcceptOutput(Path("chosen.txt"));
        QVERIFY(Drop(form.get(), {QUrl::fromLocalFile(Path("study.not"))}));
        QCOMPARE(form->Label6->text(), Path("chosen.txt"));
        // Accepting the output had moved the focus to Button3. A newly taken notes file would have
        // sent it to Button2 and dropped the chosen output.
        QCOMPARE(Focus(), form->Button3);
    }

    void plainTextEverywhere() {
        // As rich text the "<b>" would vanish from the label and the ampersand could be read as
        // the start of an entity.
        const QString notes = WriteNotes("<b>&x.not", Fixture("example1.not"));
        ChooseNotes(notes);
        QCOMPARE(form->Label5->text(), notes);
        QCOMPARE(form->Label5->textFormat(), Qt::PlainText);
        AcceptOutput();
        form->Button3->click();
        // QFile::size() is 0 for a missing file, so comparing with the fixture's size also proves
        // that the output was written.
        QCOMPARE(QFile(notes + ".txt").size(), static_cast<qint64>(Fixture("example1.txt").size()));
    }

    // 8-bit text from Windows is shown in its code page, UTF-8 as it is.
    void eightBitSummary_data() {
        QTest::addColumn<QByteArray>("recFile");
        QTest::addColumn<QString>("shown");
        // Byte E9 begins a three-byte sequence in UTF-8, but just one continuation byte follows
        // before the dot. The text is therefore not UTF-8 and is read as Windows-1252, E9 giving é
        // and 80 giving €.
        QTest::addRow("Windows-1252")
            << QByteArray("caf\xE9\x80.rec") << QStringLiteral("caf\u00E9\u20AC.rec");
        QTest::addRow("UTF-8") << QByteArray("caf\xC3\xA9.rec") << QStringLiteral("caf\u00E9.rec");
    }
    void eightBitSummary() {
        QFETCH(QByteArray, recFile);
        QFETCH(QString, shown);
        // A header naming the record file, a separator and one note are enough for a summary to be
        // produced.
        WriteNotes("study.not", "Data entry notes for " + recFile +
                                    "\r\n---\r\n12.05.04 09:41 Record 17  Field: WEIGHT : note\r\n");
        ChooseNotes(Path("study.not"));
        AcceptOutput();
        form->Button3->click();
        // The line break is part of the text searched for, so extra characters after the name
        // would fail the check.
        QVERIFY2(form->Label8->text().contains("EpiData .rec-file: " + shown + "\n"),
                 qPrintable(form->Label8->text()));
    }

    // A name that is not UTF-8, dropped from a file manager (which sends
    // its bytes percent-encoded): taken by its bytes, shown in Windows-1252.
    void eightBitDroppedName() {
        // Kept as bytes from here on. E9 followed by a dot is not valid UTF-8, so a round trip
        // through QString need not give the same name back.
        const QByteArray name = QFile::encodeName(dir->path()) + "/caf\xE9.not";
        {
            QFile file(QFile::decodeName(name));
            // Opened through the C library, which passes the bytes of the name on unchanged.
            std::FILE *raw = std::fopen(name.constData(), "wb");
            QVERIFY(raw);
            const QByteArray notes = Fixture("example1.not");
            std::fwrite(notes.constData(), 1, static_cast<size_t>(notes.size()), raw);
            std::fclose(raw);
        }
        // The slashes are exempted from encoding so that the path keeps its structure, while the
        // byte E9 becomes %E9. fromEncoded takes the text as already encoded and does not escape
        // the percent sign again.
        const QUrl url = QUrl::fromEncoded("file://" + name.toPercentEncoding("/"));
        QVERIFY(Drop(form.get(), {url}));
        QCOMPARE(form->Label5->text(), dir->path() + QStringLiteral("/caf\u00E9.not"));
        AcceptOutput();
        QCOMPARE(form->Label6->text(), dir->path() + QStringLiteral("/caf\u00E9.not.txt"));
        form->Button3->click();
        QCOMPARE(Focus(), form->Button4);
        // Looked up by bytes as well: the output must be the notes file's own name with ".txt"
        // added, not a converted spelling of it.
        std::FILE *output = std::fopen((name + ".txt").constData(), "rb");
        QVERIFY2(output, "the output is not named by the notes file's bytes");
        std::fclose(output);
    }

    // The dialogs offer such a name as text; confirmed as offered, or with
    // only its extension swapped by an entry, it keeps its bytes, and the
    // open dialog confirmed again keeps the notes file taken.
    void eightBitNameConfirmedInTheDialogs_data() {
        QTest::addColumn<int>("entry"); // of the save dialog's list; -1 none
        QTest::addColumn<QByteArray>("written");
        // Without an entry the proposal is confirmed untouched; the other rows also have the
        // extension swapped, which must not disturb the byte E9 before it.
        QTest::addRow("proposal") << -1 << QByteArray("caf\xE9.not.txt");
        QTest::addRow("Excel workbook") << 1 << QByteArray("caf\xE9.not.xlsx");
        QTest::addRow("CSV") << 2 << QByteArray("caf\xE9.not.csv");
    }
    void eightBitNameConfirmedInTheDialogs() {
        QFETCH(int, entry);
        QFETCH(QByteArray, written);
        const QByteArray folder = QFile::encodeName(dir->path()) + "/";
        std::FILE *raw = std::fopen((folder + "caf\xE9.not").constData(), "wb");
        QVERIFY(raw);
        const QByteArray notes = Fixture("example1.not");
        std::fwrite(notes.constData(), 1, static_cast<size_t>(notes.size()), raw);
        std::fclose(raw);
        // Takes the name as a byte string, so it reaches the form without passing through a
        // QString.
        form->OpenNotesFile((folder + "caf\xE9.not").toStdString());
        QString nameShown;
        AnswerSaveDialog(entry, QString(), &nameShown);
        form->Button2->click();
        // Four characters are enough to tell the extensions apart: ".txt", "xlsx" and ".csv".
        QCOMPARE(nameShown.right(4), QString::fromLatin1(written.right(4)));
        // Latin-1 and Windows-1252 agree on byte E9, so fromLatin1 gives the text the label is
        // expected to show.
        QCOMPARE(form->Label6->text(), dir->path() + "/" + QString::fromLatin1(written));
        QCOMPARE(Focus(), form->Button3);
        // The helper also works on the open dialog, which has the same two child widgets. With no
        // entry and nothing typed, it confirms the name exactly as offered.
        AnswerSaveDialog(-1, QString()); // the open dialog, confirmed as it opens
        form->Button1->click();
        QCOMPARE(form->Label5->text(), dir->path() + QStringLiteral("/caf\u00E9.not"));
        // The output choice surviving shows that the offered text was recognised as the notes file
        // already taken and not as a new one.
        QCOMPARE(form->Label6->text(), dir->path() + "/" + QString::fromLatin1(written));
        form->Button3->click();
        QCOMPARE(Focus(), form->Button4);
        std::FILE *output = std::fopen((folder + written).constData(), "rb");
        QVERIFY2(output, "the output is not named by the notes file's bytes");
        std::fclose(output);
    }

    void namesBeyondAscii() {
        // Unlike the names in the tests above, this one is ordinary Unicode text, so the usual
        // QString helpers can create and find the files.
        const QString notes = WriteNotes(QStringLiteral("Stüdie ñ.not"), Fixture("example3.not"));
        ChooseNotes(notes);
        AcceptOutput();
        form->Button3->click();
        QCOMPARE(Focus(), form->Button4);
        QVERIFY(QFile::exists(notes + ".txt"));
    }

    void exitClosesTheWindow() {
        form->Button4->click();
        // Closing hides the window but does not destroy it; the object belongs to `form` until
        // cleanup().
        QVERIFY(!form->isVisible());
    }
};

int main(int argc, char *argv[]) {
    // The platform is chosen when QApplication is constructed, so the variable has to be set
    // before that. A value already given is respected, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quentra"));
    WindowTest test;
    // qExec returns the number of failed tests, so the exit code is zero when all have passed.
    return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
