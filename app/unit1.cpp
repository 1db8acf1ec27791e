// SPDX-License-Identifier: MIT
#include "unit1.h"

#include "conversion/formats/text.h"
#include "conversion/platform.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QMimeData>
#include <QScreen>
#include <QSpacerItem>
#include <QUrl>

#include <exception>
#include <new>
#include <optional>
#include <vector>

namespace {

const char kTitle[] = "Quentra";

// The conversion works on the platform's 8-bit form of a file name.
std::string EightBit(const QString &fileName) { return QFile::encodeName(fileName).toStdString(); }
QString FromEightBit(const std::string &fileName) {
    return QFile::decodeName(QByteArray::fromStdString(fileName));
}

// The layout's fonts do not exist outside Windows; the fonts after them
// have the same widths, so that every caption fits its control as drawn.
const QStringList kSansSerif{QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                             QStringLiteral("Arimo")};
const QStringList kCourierNew{QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                              QStringLiteral("Cousine")};

QFont LayoutFont(const QStringList &families, int pixelSize, bool bold) {
    QFont font(families.first());
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Closes the popups that are still open. Qt's file dialog can leave its
// file name completer's list open after it has closed; an open popup takes
// every key and click, and the window would seem deaf.
void CloseLeftoverPopups() {
    for (QWidget *popup = QApplication::activePopupWidget(); popup;) {
        popup->close();
        QWidget *next = QApplication::activePopupWidget();
        if (next == popup) { // it refused to close
            popup->hide();
            next = QApplication::activePopupWidget();
            if (next == popup)
                break;
        }
        popup = next;
    }
}

// Centres a box on the screen, as the message boxes of the run are placed.
void CentreOnScreen(QWidget &box) {
    box.adjustSize();
    if (QScreen *screen = box.screen())
        box.move(screen->availableGeometry().center() - box.rect().center());
}

} // namespace

QString DisplayText(const std::string &text) {
#ifdef _WIN32
    QString shown = QString::fromLocal8Bit(QByteArray::fromStdString(text));
#else
    // Notes files come from Windows: text that is not UTF-8 is read in the
    // Windows Western code page rather than shown as replacement characters.
    QString shown = QString::fromStdString(quentra::formats::DisplayText(text));
#endif
    return shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

TForm1::TForm1(QWidget *parent) : QWidget(parent) {
    Q_INIT_RESOURCE(quentra); // the icon, linked in from a static library
    setupUi(this);
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quentra-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    // The layout places the client area; the frame goes to 135, 168.
    move(135, 168);

    setFont(LayoutFont(kSansSerif, 11, false));
    for (QWidget *control : {static_cast<QWidget *>(Button1), static_cast<QWidget *>(Button2),
                             static_cast<QWidget *>(Label5), static_cast<QWidget *>(Label6)})
        control->setFont(LayoutFont(kSansSerif, 11, true));
    for (QWidget *control :
         {static_cast<QWidget *>(Label7), static_cast<QWidget *>(Button3), static_cast<QWidget *>(Button4)})
        control->setFont(LayoutFont(kSansSerif, 13, true));
    Label8->setFont(LayoutFont(kCourierNew, 11, true));
    QPalette summaryColours = Label8->palette();
    summaryColours.setColor(QPalette::Window, Qt::white);
    summaryColours.setColor(QPalette::WindowText, Qt::blue);
    Label8->setPalette(summaryColours);
    Label8->setAutoFillBackground(true);
    Label7->adjustSize(); // its size follows its text

    OpenDialog1 = new QFileDialog(this, QStringLiteral("read EpiData .not file"));
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::AnyFile); // a name that does not exist is taken too
#ifdef _WIN32
    const QString allFiles = QStringLiteral("all files (*.*)");
#else
    const QString allFiles = QStringLiteral("all files (*)"); // "*.*" would skip names without a dot
#endif
    OpenDialog1->setNameFilters({QStringLiteral("EpiData .not file (*.not*)"), allFiles});
    OpenDialog1->setOption(QFileDialog::HideNameFilterDetails);

    SaveDialog1 = new QFileDialog(this, QStringLiteral("output file"));
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setNameFilters({QStringLiteral("tab-delimited text (*.txt)")});
    SaveDialog1->setDefaultSuffix(QStringLiteral("txt"));
    SaveDialog1->setOption(QFileDialog::HideNameFilterDetails);
    // Replacing an existing file is asked about: Qt's default.

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    setAcceptDrops(true);
    Button1->setFocus();
}

QString TForm1::NotesFileName() const { return FromEightBit(choice_.NotesFileName()); }
QString TForm1::OutputFileName() const { return FromEightBit(choice_.OutputFileName()); }
QString TForm1::NotesFolder() const { return FromEightBit(choice_.NotesFolder()); }
QString TForm1::NotesBaseName() const { return FromEightBit(choice_.NotesBaseName()); }

void TForm1::Button1Click() {
    Handle([this] {
        if (!choice_.NotesFileName().empty())
            OpenDialog1->selectFile(NotesFileName()); // the last choice is offered again
        std::optional<std::string> chosen;
        if (OpenDialog1->exec() == QDialog::Accepted && !OpenDialog1->selectedFiles().isEmpty())
            chosen = EightBit(QDir::toNativeSeparators(OpenDialog1->selectedFiles().first()));
        choice_.TakeNotesFile(*this, chosen);
    });
}

void TForm1::Button2Click() {
    Handle([this] {
        if (!choice_.MayChooseOutputFile(*this))
            return;
        // The notes file's folder first, then the current output name: a name
        // in another folder takes the dialog there, so that confirming it
        // keeps it.
        SaveDialog1->setDirectory(NotesFolder());
        SaveDialog1->selectFile(OutputFileName());
        std::optional<std::string> chosen;
        if (SaveDialog1->exec() == QDialog::Accepted && !SaveDialog1->selectedFiles().isEmpty())
            chosen = EightBit(QDir::toNativeSeparators(SaveDialog1->selectedFiles().first()));
        choice_.TakeOutputFile(*this, chosen);
    });
}

void TForm1::Button3Click() {
    Handle([this] { run_.Run(*this, choice_.NotesFileName(), choice_.OutputFileName()); });
}

void TForm1::Button4Click() {
    Handle([this] { close(); });
}

void TForm1::OpenNotesFile(const std::string &fileName) {
    Handle([this, &fileName] {
        // As the open dialog names a file: from the root, without "." or "..".
        choice_.TakeNotesFile(*this, quentra::platform::FullPathName(fileName));
    });
}

namespace {

// The local files among what is dragged, in the platform's 8-bit form.
std::vector<std::string> DraggedFiles(const QMimeData *data) {
    std::vector<std::string> names;
    if (data && data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile())
                names.push_back(EightBit(QDir::toNativeSeparators(url.toLocalFile())));
    return names;
}

} // namespace

void TForm1::dragEnterEvent(QDragEnterEvent *event) {
    if (quentra::DroppedNotesFile(DraggedFiles(event->mimeData())))
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event) {
    const std::optional<std::string> dropped = quentra::DroppedNotesFile(DraggedFiles(event->mimeData()));
    if (!dropped)
        return;
    event->acceptProposedAction();
    Handle([this, &dropped] { choice_.TakeNotesFile(*this, dropped); });
}

void TForm1::Handle(const std::function<void()> &work) {
    try {
        work();
    } catch (const std::bad_alloc &) {
        ReportFailure(QStringLiteral("Out of memory."));
    } catch (const std::exception &failure) {
        ReportFailure(DisplayText(quentra::FailureReportText(failure.what())));
    }
    CloseLeftoverPopups();
    // Without a window manager nobody hands the keyboard back to the window
    // when a dialog closes.
    if (isVisible() && !isActiveWindow())
        activateWindow();
}

std::string TForm1::Caption(quentra::Label label) const {
    return EightBit(label == quentra::Label::Label5 ? Label5->text() : Label6->text());
}

void TForm1::SetSummary(const std::string &text) {
    Label8->setText(DisplayText(text));
    Label8->repaint(); // on screen before the output file is written
}

void TForm1::ShowMessage(const std::string &text) { ShowBox(QMessageBox::NoIcon, DisplayText(text)); }

void TForm1::SetCaption(quentra::Label label, const std::string &text) {
    (label == quentra::Label::Label5 ? Label5 : Label6)->setText(FromEightBit(text));
}

void TForm1::MoveFocus(quentra::Button button) {
    switch (button) {
    case quentra::Button::Button1:
        Button1->setFocus();
        break;
    case quentra::Button::Button2:
        Button2->setFocus();
        break;
    case quentra::Button::Button3:
        Button3->setFocus();
        break;
    case quentra::Button::Button4:
        Button4->setFocus();
        break;
    }
}

void TForm1::ReportFailure(const QString &text) { ShowBox(QMessageBox::Critical, text); }

void TForm1::ShowBox(QMessageBox::Icon icon, const QString &text) {
    QMessageBox box(icon, QString::fromLatin1(kTitle), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    // A box as narrow as its text would cut its own caption: room is left
    // for the caption, and for the icon and three buttons of a title bar on
    // either side of it, as a centred title needs.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    const int titleBarHeight = title.height() + 6;
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(title.horizontalAdvance(box.windowTitle()) + 8 * titleBarHeight, 0,
                                      QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    CentreOnScreen(box);
    box.exec();
}
