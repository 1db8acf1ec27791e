// The main window: four buttons that lead through choosing the notes file,
// accepting or changing the output file, converting, and exiting.
#pragma once

#include "conversion_run.h"
#include "ui_unit1.h"

#include <QFileDialog>
#include <QString>
#include <QWidget>

// The window's components (Button1 to Button4, Label5 to Label8) come from
// the stored layout in unit1.ui; the two file dialogs are made here.
class TForm1 : public QWidget, public Ui::TForm1, public quentra::WindowOperations {
    Q_OBJECT

  public:
    explicit TForm1(QWidget *parent = nullptr);

    QFileDialog *OpenDialog1;
    QFileDialog *SaveDialog1;

    // The file choice, as the dialogs gave it.
    const QString &NotesFileName() const { return notesFileName_; }
    const QString &OutputFileName() const { return outputFileName_; }
    const QString &NotesFolder() const { return notesFolder_; }
    const QString &NotesBaseName() const { return notesBaseName_; }

    // What a conversion run asks of the window.
    std::string Caption(quentra::Label label) const override;
    void SetSummary(const std::string &text) override;
    void ShowMessage(const std::string &text) override;
    void MoveFocus(quentra::Button button) override;

  public slots:
    void Button1Click(); // choose the notes file
    void Button2Click(); // choose or accept the output file
    void Button3Click(); // convert
    void Button4Click(); // exit

  private:
    void ReportFailure(const QString &text);

    QString notesFileName_;
    QString outputFileName_;
    QString notesFolder_;
    QString notesBaseName_;
    quentra::ConversionRun run_;
};

// A text of the conversion (8-bit, CRs as line breaks) as the window shows
// it.
QString DisplayText(const std::string &text);
