#include "unit1.h"

#include "conversion/platform.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QStringDecoder>

#include <new>
#include <optional>

namespace {

const char kTitle[] = "Quentra";

// The conversion works on the platform's 8-bit form of a file name.
std::string EightBit(const QString &fileName) { return QFile::encodeName(fileName).toStdString(); }
QString FromEightBit(const std::string &fileName) {
    return QFile::decodeName(QByteArray::fromStdString(fileName));
}

QFont ControlFont(const char *family, int pixelSize) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

// Centres a box on the screen, as the message boxes of the run are placed.
void CentreOnScreen(QWidget &box) {
    box.adjustSize();
    if (QScreen *screen = box.screen())
        box.move(screen->availableGeometry().center() - box.rect().center());
}

} // namespace

QString DisplayText(const std::string &text) {
    QByteArray bytes = QByteArray::fromStdString(text);
    bytes.replace('\r', '\n');
#ifdef _WIN32
    return QString::fromLocal8Bit(bytes);
#else
    // Notes files come from Windows: text that is not UTF-8 is taken as
    // the Windows Western code page's Latin-1 core rather than shown as
    // replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString shown = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : shown;
#endif
}

TForm1::TForm1(QWidget *parent) : QWidget(parent) {
    Q_INIT_RESOURCE(quentra); // the icon, linked in from a static library
    setupUi(this);
    // The layout places the client area; the frame goes to 135, 168.
    move(135, 168);

    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPixelSize(11);
    setFont(windowFont);
    for (QWidget *control : {static_cast<QWidget *>(Button1), static_cast<QWidget *>(Button2),
                             static_cast<QWidget *>(Label5), static_cast<QWidget *>(Label6)})
        control->setFont(ControlFont("MS Sans Serif", 11));
    for (QWidget *control :
         {static_cast<QWidget *>(Label7), static_cast<QWidget *>(Button3), static_cast<QWidget *>(Button4)})
        control->setFont(ControlFont("MS Sans Serif", 13));
    Label8->setFont(ControlFont("Courier New", 11));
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
    Button1->setFocus();
}

QString TForm1::NotesFileName() const { return FromEightBit(choice_.NotesFileName()); }
QString TForm1::OutputFileName() const { return FromEightBit(choice_.OutputFileName()); }
QString TForm1::NotesFolder() const { return FromEightBit(choice_.NotesFolder()); }
QString TForm1::NotesBaseName() const { return FromEightBit(choice_.NotesBaseName()); }

void TForm1::Button1Click() {
    if (!choice_.NotesFileName().empty())
        OpenDialog1->selectFile(NotesFileName()); // the last choice is offered again
    std::optional<std::string> chosen;
    if (OpenDialog1->exec() == QDialog::Accepted && !OpenDialog1->selectedFiles().isEmpty())
        chosen = EightBit(QDir::toNativeSeparators(OpenDialog1->selectedFiles().first()));
    choice_.TakeNotesFile(*this, chosen);
}

void TForm1::Button2Click() {
    if (!choice_.MayChooseOutputFile(*this))
        return;
    // The notes file's folder first, then the current output name: a name in
    // another folder takes the dialog there, so that confirming it keeps it.
    SaveDialog1->setDirectory(NotesFolder());
    SaveDialog1->selectFile(OutputFileName());
    std::optional<std::string> chosen;
    if (SaveDialog1->exec() == QDialog::Accepted && !SaveDialog1->selectedFiles().isEmpty())
        chosen = EightBit(QDir::toNativeSeparators(SaveDialog1->selectedFiles().first()));
    choice_.TakeOutputFile(*this, chosen);
}

void TForm1::Button3Click() {
    try {
        run_.Run(*this, choice_.NotesFileName(), choice_.OutputFileName());
    } catch (const quentra::IoFailure &failure) {
        ReportFailure(DisplayText(quentra::FailureReportText(failure.what())));
    } catch (const std::bad_alloc &) {
        ReportFailure(QStringLiteral("Out of memory."));
    }
}

void TForm1::Button4Click() { close(); }

std::string TForm1::Caption(quentra::Label label) const {
    return EightBit(label == quentra::Label::Label5 ? Label5->text() : Label6->text());
}

void TForm1::SetSummary(const std::string &text) {
    Label8->setText(DisplayText(text));
    Label8->repaint(); // on screen before the output file is written
}

void TForm1::ShowMessage(const std::string &text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kTitle), DisplayText(text), QMessageBox::Ok,
                    this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    CentreOnScreen(box);
    box.exec();
}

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

void TForm1::ReportFailure(const QString &text) {
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kTitle), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    CentreOnScreen(box);
    box.exec();
}
