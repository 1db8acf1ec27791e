// The main window: four buttons that lead through choosing the notes file,
// accepting or changing the output file, converting, and exiting.
#pragma once

#include "conversion/conversion_run.h"
#include "conversion/file_choice.h"
#include "ui_unit1.h"

#include <QFileDialog>
#include <QString>
#include <QWidget>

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

    // What a conversion run asks of the window.
    std::string Caption(quentra::Label label) const override;
    void SetSummary(const std::string &text) override;
    void ShowMessage(const std::string &text) override;
    void MoveFocus(quentra::Button button) override;
    void SetCaption(quentra::Label label, const std::string &text) override;

  public slots:
    void Button1Click(); // choose the notes file
    void Button2Click(); // choose or accept the output file
    void Button3Click(); // convert
    void Button4Click(); // exit

  private:
    void ReportFailure(const QString &text);

    quentra::FileChoice choice_;
    quentra::ConversionRun run_;
};

// A text of the conversion (8-bit, CRs as line breaks) as the window shows
// it.
QString DisplayText(const std::string &text);
