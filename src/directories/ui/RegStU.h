#pragma once

#include "directories/DirectoryLoads.h"
#include "directories/ui/DirectoryWindow.h"

class ChoiceGroup;
class JobRunner;
class ProgressPanel;
class QLineEdit;
class QPushButton;

// The search row of the person windows: "Поиск по" with its choices, the
// two fields with their labels and "Искать", which appears once a choice is
// left. What leaving each field does and what the search finds are the
// window's.
class PersonWindow : public DirectoryWindow
{
    Q_OBJECT
public:
    PersonWindow(const QString &windowClass, const QStringList &choices, QWidget *parent = nullptr);
    ~PersonWindow() override;

    ChoiceGroup *searchBy() const { return m_searchBy; }
    QLineEdit *firstEntry() const { return m_first; }
    QLineEdit *secondEntry() const { return m_second; }
    QLabel *firstLabel() const { return m_firstLabel; }
    QLabel *secondLabel() const { return m_secondLabel; }
    QPushButton *searchButton() const { return m_search; }
    JobRunner *runner() const { return m_runner; }
    SearchBy searchKind() const;

protected:
    virtual SearchBy kindOf(int choice) const = 0;
    virtual QString leaveFirst(SearchBy by, const QString &text) const = 0;
    virtual QString leaveSecond(SearchBy by, const QString &text) const = 0;
    virtual QString leaveSeries(const QString &series, const QString &number) const = 0;
    virtual std::optional<QVariant> find(const PersonSearch &search) const = 0;
    // The table, and its order while a search of the kind is shown.
    virtual QString table() const = 0;
    virtual QStringList orderOf(SearchBy by) const = 0;
    ProgressPanel *progressPanel() const { return m_progress; }
    // Reads the rows anew in the order given.
    void showOrder(const QStringList &order);

private:
    void choose();
    void leftFirst();
    void leftSecond();
    void search();

    ChoiceGroup *m_searchBy;
    QLabel *m_firstLabel;
    QLineEdit *m_first;
    QLabel *m_secondLabel;
    QLineEdit *m_second;
    QPushButton *m_search;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};

// "Просмотр регистратуры": the registry with its 30 columns, the two labels
// of the current row, the search and the hidden "Проверка полиса иногородних".
class TFRegSt : public PersonWindow
{
    Q_OBJECT
public:
    explicit TFRegSt(QWidget *parent = nullptr);
    QLabel *personLabel() const { return m_person; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *fixButton() const { return m_fix; }

protected:
    SearchBy kindOf(int choice) const override;
    QString leaveFirst(SearchBy by, const QString &text) const override;
    QString leaveSecond(SearchBy by, const QString &text) const override;
    QString leaveSeries(const QString &series, const QString &number) const override;
    std::optional<QVariant> find(const PersonSearch &search) const override;
    QString table() const override { return QStringLiteral("registrat"); }
    QStringList orderOf(SearchBy by) const override;

private:
    void showRow(int row);
    void fixPolicies();

    QLabel *m_person;
    QLabel *m_count;
    QPushButton *m_fix;
};

// "Участники ВОВ": the war veterans with their count, "Загрузить", "Очистить" and the search.
class TFSpNerP : public PersonWindow
{
    Q_OBJECT
public:
    explicit TFSpNerP(QWidget *parent = nullptr);
    QPushButton *loadButton() const { return m_load; }
    QPushButton *clearButton() const { return m_clear; }
    // Loads a chosen file (the open dialog's answer; empty when cancelled).
    void loadFile(const QString &path);

protected:
    SearchBy kindOf(int choice) const override;
    QString leaveFirst(SearchBy by, const QString &text) const override;
    QString leaveSecond(SearchBy by, const QString &text) const override;
    QString leaveSeries(const QString &series, const QString &number) const override;
    std::optional<QVariant> find(const PersonSearch &search) const override;
    QString table() const override { return QStringLiteral("Nerpen"); }
    QStringList orderOf(SearchBy by) const override;

private:
    void showCount();
    QPushButton *m_load;
    QPushButton *m_clear;
};

// "Работающие граждане": the working citizens with the date of their file, the hidden "Загрузить" and the
// search.
class TFSpRabot : public PersonWindow
{
    Q_OBJECT
public:
    explicit TFSpRabot(QWidget *parent = nullptr);
    QPushButton *loadButton() const { return m_load; }
    void loadFile(const QString &path);

protected:
    SearchBy kindOf(int choice) const override;
    QString leaveFirst(SearchBy by, const QString &text) const override;
    QString leaveSecond(SearchBy by, const QString &text) const override;
    QString leaveSeries(const QString &series, const QString &number) const override;
    std::optional<QVariant> find(const PersonSearch &search) const override;
    QString table() const override { return QStringLiteral("rabot"); }
    QStringList orderOf(SearchBy by) const override;

private:
    void showCount();
    QPushButton *m_load;
};
