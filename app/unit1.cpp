// SPDX-License-Identifier: MIT
#include "unit1.h"

#include "conversion/formats/text.h"
#include "conversion/platform/file_names.h"
#include "window/assistive_texts.h"
#include "window/main_window.h"
#include "window/screen_fit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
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

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace main_window = quentra::main_window;

namespace {

// The conversion works on the platform's 8-bit form of a file name.
std::string EightBit(const QString &fileName) { return QFile::encodeName(fileName).toStdString(); }
QString FromEightBit(const std::string &fileName) {
    return QFile::decodeName(QByteArray::fromStdString(fileName));
}

// The name that a dialog offered as `offered` (by DisplayText) gives back as
// `chosen`, in the platform's 8-bit form: what the dialog left as offered
// (the whole name, or all but the extension that an entry swapped) keeps
// the offered name's bytes; only the rest is the text's own.
std::string EightBitOf(const QString &chosen, const std::string &offered) {
    if (quentra::formats::IsValidUtf8(offered))
        return EightBit(chosen); // the dialog shows it as it is
    // Decoded from Windows-1252, a byte at a time.
    QString shown;
    std::size_t kept = 0;
    for (; kept < offered.size(); ++kept) {
        const QString next = shown + DisplayText(offered.substr(kept, 1), false);
        if (!chosen.startsWith(next))
            break;
        shown = next;
    }
    return offered.substr(0, kept) + EightBit(chosen.mid(shown.size()));
}

// "name (pattern)", as Qt's file dialog takes a filter entry.
QString NameFilter(const char *name, const char *pattern) {
    return QString::fromLatin1(name) + QStringLiteral(" (") + QString::fromLatin1(pattern) + QLatin1Char(')');
}

// The save dialog's entry that `filter` names, whole or (as the dialog
// gives it back, hiding the patterns) by its name only.
const main_window::SaveEntry *SaveEntryNamed(const QString &filter) {
    for (const main_window::SaveEntry &entry : main_window::kSaveFilter)
        if (filter == QLatin1String(entry.name) || filter == NameFilter(entry.name, entry.pattern))
            return &entry;
    return nullptr;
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

QString DisplayText(const std::string &text, bool lineBreaks) {
    // Notes files come from Windows: text that is not UTF-8 is read in the
    // Windows Western code page rather than shown as replacement characters.
    QString shown = QString::fromStdString(quentra::formats::DisplayText(text));
    return lineBreaks ? shown.replace(QLatin1Char('\r'), QLatin1Char('\n')) : shown;
}

TForm1::TForm1(QWidget *parent) : QWidget(parent) {
    Q_INIT_RESOURCE(quentra); // the icon, linked in from a static library
    InstallAccessibleRoles();
    setupUi(this);
    setWindowTitle(QString::fromLatin1(main_window::kFormCaption));
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/quentra-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    FitToScreen();
    Label8->setAccessibleName(QString::fromLatin1(main_window::kSummaryName));
    Label8->setAccessibleDescription(QString::fromLatin1(main_window::kSummaryDescription));
    SummaryStatus = new StatusNotice(this);

    OpenDialog1 = new QFileDialog(this, QString::fromLatin1(main_window::kOpenDialogTitle));
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::AnyFile); // a name that does not exist is taken too
    QStringList openFilters;
    for (const main_window::FilterEntry &entry : main_window::kOpenFilter)
        // "*.*" would skip names without a dot.
        openFilters << NameFilter(entry.name, std::string(entry.pattern) == "*.*" ? "*" : entry.pattern);
    OpenDialog1->setNameFilters(openFilters);
    OpenDialog1->setOption(QFileDialog::HideNameFilterDetails);

    SaveDialog1 = new QFileDialog(this, QString::fromLatin1(main_window::kSaveDialogTitle));
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    QStringList saveFilters;
    for (const main_window::SaveEntry &entry : main_window::kSaveFilter)
        saveFilters << NameFilter(entry.name, entry.pattern);
    SaveDialog1->setNameFilters(saveFilters);
    SaveDialog1->setDefaultSuffix(QString::fromLatin1(main_window::kSaveFilter[0].extension));
    SaveDialog1->setOption(QFileDialog::HideNameFilterDetails);
    // Replacing an existing file is asked about: Qt's default. Choosing an
    // entry swaps the name's extension (the dialog's own doing); a name
    // typed without one is completed with the entry's.
    connect(SaveDialog1, &QFileDialog::filterSelected, this, [this](const QString &filter) {
        if (const main_window::SaveEntry *entry = SaveEntryNamed(filter))
            SaveDialog1->setDefaultSuffix(QString::fromLatin1(entry->extension));
    });

    // The summary is copied with Ctrl+C wherever the focus is, or from its
    // context menu, which shows the shortcut beside Copy.
    copySummary_ = new QAction(QString::fromLatin1(main_window::kCopyCommand), Label8);
    copySummary_->setObjectName(QStringLiteral("CopySummary"));
    copySummary_->setShortcut(QKeySequence::Copy);
    copySummary_->setShortcutContext(Qt::WindowShortcut);
    copySummary_->setEnabled(false); // offered once there is a summary
    connect(copySummary_, &QAction::triggered, this, &TForm1::CopySummary);
    copySummary_->setShortcutVisibleInContextMenu(true);
    Label8->SetCopyAction(copySummary_);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    setAcceptDrops(true);
    Button1->setFocus();
}

void TForm1::FitToScreen() {
    // What a window manager's frame may add around the client area (a
    // title bar and borders), unknown before the window is shown.
    constexpr int kFrameWidth = 16, kFrameHeight = 48;
    main_window::ScreenArea area{0, 0, main_window::kClientWidth + kFrameWidth + main_window::kLeft,
                                 main_window::kClientHeight + kFrameHeight + main_window::kTop};
    if (QScreen *shown = screen()) {
        const QRect available = shown->availableGeometry();
        area = {available.left(), available.top(), available.width(), available.height()};
    }
    const main_window::WindowFit fit =
        main_window::FitWindow(area, main_window::kClientWidth, main_window::kClientHeight, kFrameWidth,
                               kFrameHeight, main_window::kLeft, main_window::kTop);
    scale_ = fit.scale;
    auto scaled = [this](int pixels) { return std::max(1, main_window::AtScale(pixels, scale_)); };
    // The layout places the client area; the frame goes to its corner.
    resize(scaled(main_window::kClientWidth), scaled(main_window::kClientHeight));
    move(fit.left, fit.top);

    setFont(LayoutFont(kSansSerif, scaled(main_window::kFormFontHeight), false));
    for (const main_window::Control &layout : main_window::kControls) {
        auto *control = findChild<QWidget *>(QString::fromLatin1(layout.name));
        control->setGeometry(main_window::AtScale(layout.left, scale_),
                             main_window::AtScale(layout.top, scale_), scaled(layout.width),
                             scaled(layout.height));
        control->setProperty("text", QString::fromLatin1(layout.caption));
        control->setFont(LayoutFont(layout.face == main_window::Face::CourierNew ? kCourierNew : kSansSerif,
                                    scaled(layout.fontHeight), true));
    }
    Label7->adjustSize(); // its size follows its text
}

void TForm1::DescribeButtons() {
    const std::pair<QPushButton *, quentra::Button> buttons[] = {{Button1, quentra::Button::Button1},
                                                                 {Button2, quentra::Button::Button2},
                                                                 {Button3, quentra::Button::Button3}};
    for (const auto &[button, which] : buttons)
        button->setAccessibleDescription(
            DisplayText(main_window::ButtonDescription(which, label5_, label6_), false));
}

QString TForm1::NotesFileName() const { return FromEightBit(choice_.NotesFileName()); }
QString TForm1::OutputFileName() const { return FromEightBit(choice_.OutputFileName()); }
QString TForm1::NotesFolder() const { return FromEightBit(choice_.NotesFolder()); }
QString TForm1::NotesBaseName() const { return FromEightBit(choice_.NotesBaseName()); }

void TForm1::Button1Click() {
    Handle([this] {
        const std::string offered = choice_.NotesFileName();
        if (!offered.empty())
            OpenDialog1->selectFile(DisplayText(offered, false)); // the last choice is offered again
        std::optional<std::string> chosen;
        if (OpenDialog1->exec() == QDialog::Accepted && !OpenDialog1->selectedFiles().isEmpty())
            chosen = EightBitOf(QDir::toNativeSeparators(OpenDialog1->selectedFiles().first()), offered);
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
        const std::string offered = choice_.OutputFileName();
        SaveDialog1->setDirectory(DisplayText(choice_.NotesFolder(), false));
        SaveDialog1->selectFile(DisplayText(offered, false));
        // The entry of the current format: the first one for the proposal.
        const main_window::SaveEntry &current = main_window::SaveEntryOf(choice_.OutputFormat());
        SaveDialog1->selectNameFilter(NameFilter(current.name, current.pattern));
        SaveDialog1->setDefaultSuffix(QString::fromLatin1(current.extension));
        std::optional<std::string> chosen;
        quentra::formats::OutputFormat entry = choice_.OutputFormat();
        if (SaveDialog1->exec() == QDialog::Accepted && !SaveDialog1->selectedFiles().isEmpty()) {
            chosen = EightBitOf(QDir::toNativeSeparators(SaveDialog1->selectedFiles().first()), offered);
            if (const main_window::SaveEntry *selected = SaveEntryNamed(SaveDialog1->selectedNameFilter()))
                entry = selected->format;
        }
        choice_.TakeOutputFile(*this, chosen, entry);
    });
}

void TForm1::Button3Click() {
    Handle([this] {
        run_.Run(*this, choice_.NotesFileName(), choice_.OutputFileName(),
                 quentra::OutputOptions{choice_.OutputFormat(), nullptr});
    });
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

// The local files among what is dragged, by the bytes of their names: a
// name that is not UTF-8 comes percent-encoded, and decoding it to text
// would lose its bytes.
std::vector<std::string> DraggedFiles(const QMimeData *data) {
    std::vector<std::string> names;
    if (data && data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile())
                names.push_back(
                    QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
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
    if (std::optional<std::string> failure = main_window::FailureOf(work))
        ReportFailure(DisplayText(*failure));
    CloseLeftoverPopups();
    // Without a window manager nobody hands the keyboard back to the window
    // when a dialog closes.
    if (isVisible() && !isActiveWindow())
        activateWindow();
}

std::string TForm1::Caption(quentra::Label label) const {
    return label == quentra::Label::Label5 ? label5_ : label6_;
}

void TForm1::SetSummary(const std::string &text) {
    summary_ = text;
    copySummary_->setEnabled(!text.empty());
    Label8->setText(DisplayText(text));
    Label8->repaint(); // on screen before the output file is written
}

void TForm1::ShowMessage(const std::string &text) { ShowBox(QMessageBox::NoIcon, DisplayText(text)); }

void TForm1::SetCaption(quentra::Label label, const std::string &text) {
    // The label keeps the name's bytes; it shows them as text.
    (label == quentra::Label::Label5 ? label5_ : label6_) = text;
    (label == quentra::Label::Label5 ? Label5 : Label6)->setText(DisplayText(text));
    DescribeButtons();
}

void TForm1::AnnounceStatus(const std::string &text) { SummaryStatus->Announce(DisplayText(text, false)); }

void TForm1::CopySummary() {
    if (summary_.empty())
        return;
    QApplication::clipboard()->setText(
        QString::fromStdString(main_window::ClipboardText(quentra::formats::DisplayText(summary_), "\n")));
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
    ShowBox(QMessageBox::Critical, text);
    // A run that failed ends there: its end is told as a run's end is.
    SummaryStatus->Announce(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

void TForm1::ShowBox(QMessageBox::Icon icon, const QString &text) {
    QMessageBox box(icon, QString::fromLatin1(main_window::kApplicationTitle), text, QMessageBox::Ok, this);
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
