#pragma once

#include "widgets/OperationWindow.h"

#include <functional>

class JobRunner;
class ProgressPanel;
class QLabel;
class QLineEdit;
class QPushButton;
class Feedback;
class TableSet;

// The windows that take answers into the coupons. Each runs its operation as a
// job and shows "Все" on its button when the run ends.

// "Принять после идентификации": the identification answer zip.
class TFPIden : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFPIden(QWidget *parent = nullptr);

    QPushButton *loadButton() const { return m_load; }
    QLabel *warningLabel() const { return m_warning; }
    // The open dialog's filter for the clinic's code.
    static QString answerFilter(const QString &clinicCode);
    // Takes the answer in from the file (the dialog's choice).
    void accept(const QString &zipPath);

private:
    void choose();

    QPushButton *m_load;
    QLabel *m_warning;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};

// "Загрузить МЭКи": mek.dbf of a folder.
class TFPr_MEK : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFPr_MEK(QWidget *parent = nullptr);

    QLineEdit *folderField() const { return m_folder; }
    QPushButton *loadButton() const { return m_load; }

private:
    void load();

    QLineEdit *m_folder;
    QPushButton *m_load;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};

// A window of one button whose job runs with the progress panel below it;
// the button's caption becomes "Все" when the job is done.
class OneButtonWindow : public OperationWindow
{
public:
    QPushButton *fillButton() const { return m_fill; }

protected:
    OneButtonWindow(const QString &title, const QString &caption, QWidget *parent);
    // Runs the job on the worker, its own connection given to it.
    void runJob(std::function<int(TableSet &, Feedback &)> job);

    QPushButton *m_fill;

private:
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};

// "Заполнение полей из полиса": coupon fields from polis.dbf.
class TFZ_pol_polic : public OneButtonWindow
{
    Q_OBJECT
public:
    explicit TFZ_pol_polic(QWidget *parent = nullptr);
};

// "Проставить в регистратуру": the registry of a chosen folder's set filled
// from its coupons.
class TFReg : public OneButtonWindow
{
    Q_OBJECT
public:
    explicit TFReg(QWidget *parent = nullptr);

    // Fills the set of the folder holding the file (the dialog's choice).
    void fillFolderOf(const QString &anyFile);
};
