#pragma once

#include "widgets/OperationWindow.h"

class JobRunner;
class ProgressPanel;
class QLabel;
class QLineEdit;
class QPushButton;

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

// "Заполнение полей из полиса": coupon fields from polis.dbf.
class TFZ_pol_polic : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFZ_pol_polic(QWidget *parent = nullptr);

    QPushButton *fillButton() const { return m_fill; }

private:
    QPushButton *m_fill;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};

// "Проставить в регистратуру": the registry of a chosen folder's set filled
// from its coupons.
class TFReg : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFReg(QWidget *parent = nullptr);

    QPushButton *fillButton() const { return m_fill; }
    // Fills the set of the folder holding the file (the dialog's choice).
    void fillFolderOf(const QString &anyFile);

private:
    QPushButton *m_fill;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};
