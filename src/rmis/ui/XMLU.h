#pragma once

#include "widgets/OperationWindow.h"

class JobRunner;
class ProgressPanel;
class QCheckBox;
class QPushButton;

// "Принять XML-файл из РМИС": the RMIS packages. Opening the window prepares
// the XML work folder (once per opening: the message boxes and file dialogs
// of its operations activate it again and must not empty its tables). The
// caption of the middle button doubles as the status line of the operations.
class TFXML : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFXML(QWidget *parent = nullptr);

    QPushButton *formatCheckButton() const { return m_formatCheck; } // hidden: the window never shows it
    QPushButton *registerButton() const { return m_register; }
    QPushButton *convertButton() const { return m_convert; }
    QCheckBox *nursesBox() const { return m_nurses; }
    ProgressPanel *progressPanel() const { return m_progress; }
    bool isPrepared() const { return m_prepared; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void prepare();
    // The package the operator picks in the dialog "h*.zip" (empty when cancelled).
    QString choosePackage();
    void checkFormat();
    // The conversion: the reminder, the transfer set made anew, the package
    // picked and converted; the passes show on the middle button, the result
    // on the conversion's own.
    void convert();
    void notAvailable();

    QPushButton *m_formatCheck;
    QPushButton *m_register;
    QPushButton *m_convert;
    QCheckBox *m_nurses;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
    bool m_activationQueued = false;
    bool m_prepared = false;
};
