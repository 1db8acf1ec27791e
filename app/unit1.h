// SPDX-License-Identifier: MIT
// The main window: four buttons that lead through choosing the notes file,
// accepting or changing the output file, converting, and exiting.
#pragma once

#include "status_notice.h"
#include "ui_unit1.h"
#include "window/conversion_run.h"
#include "window/file_choice.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <functional>

// The window's components (Button1 to Button4, Label5 to Label8) come from
// the stored layout in unit1.ui; the two file dialogs are made here.
class TForm1 : public QWidget, public Ui::TForm1, public quentra::MainWindowOperations {
    Q_OBJECT

  public:
    explicit TForm1(QWidget *parent = nullptr);

    QFileDialog *OpenDialog1;
    QFileDialog *SaveDialog1;

    // The file choice, as the dialogs gave it.
    QString NotesFileName() const;
    QString OutputFileName() const;
    QString NotesFolder() const;
    QString NotesBaseName() const;
    quentra::formats::OutputFormat OutputFormat() const { return choice_.OutputFormat(); }

    // Takes a notes file named outside the open dialog (on the command
    // line, by the bytes of its name) exactly as if it had been chosen
    // there; a relative name is taken from the current folder.
    void OpenNotesFile(const std::string &fileName);

    // What a conversion run asks of the window.
    std::string Caption(quentra::Label label) const override;
    void SetSummary(const std::string &text) override;
    void ShowMessage(const std::string &text) override;
    void MoveFocus(quentra::Button button) override;
    void SetCaption(quentra::Label label, const std::string &text) override;
    void AnnounceStatus(const std::string &text) override;

    // The status that assistive technology is told at the end of a run.
    StatusNotice *SummaryStatus;
    // The layout's scale on this screen, in parts per thousand: 1000 where
    // the window fits the screen's available area, less where it must be
    // drawn smaller to fit.
    int LayoutScale() const { return scale_; }

  public slots:
    void Button1Click(); // choose the notes file
    void Button2Click(); // choose or accept the output file
    void Button3Click(); // convert
    void Button4Click(); // exit
    // Puts the summary on the clipboard (Ctrl+C, or Copy in Label8's menu).
    void CopySummary();

  protected:
    // A file dropped on the window is taken as if chosen in the open dialog.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    // Runs the work of a handler: a failure that escapes it is reported,
    // and nothing it opened stays behind.
    void Handle(const std::function<void()> &work);
    void ReportFailure(const QString &text);
    void ShowBox(QMessageBox::Icon icon, const QString &text);
    // Places the window and sizes its layout to fit the screen.
    void FitToScreen();
    // The buttons' descriptions for the files Label5 and Label6 show.
    void DescribeButtons();

    quentra::FileChoice choice_;
    quentra::ConversionRun run_;
    // What Label5 and Label6 show and Label8 holds, in the conversion's
    // 8-bit form: the labels show them as text.
    std::string label5_, label6_, summary_;
    QAction *copySummary_; // Label8's menu entry and Ctrl+C
    int scale_ = 1000;
};

// A text of the conversion (8-bit) as the window shows it: the library's
// DisplayText (UTF-8 as it is, any other text in Windows-1252) as a
// QString. With `lineBreaks` each CR starts a new line (messages, the
// summary); without, a CR stays a character: a file name offered to a
// dialog, which takes text only (the replacement characters of Qt's own
// decoding would name no file), and gives the bytes back (EightBitOf).
QString DisplayText(const std::string &text, bool lineBreaks = true);
