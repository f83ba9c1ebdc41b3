#pragma once

#include "directories/TariffDirectories.h"
#include "widgets/OperationWindow.h"

#include <memory>

class DateField;
class JobRunner;
class ProgressPanel;
class QGridLayout;
class QLabel;
class QPushButton;
class TableGrid;
class TableSet;

// The window of a dated tariff directory: the start date ("Начало действия" /
// "справочника услуг"), "Загрузить справочник", "Печать" and the read-only
// grid of the target table. The load reads and checks the whole file first,
// asks before loading a date again, then writes as a job with its progress.
class TariffWindow : public OperationWindow
{
    Q_OBJECT
public:
    TariffWindow(const QString &caption, TariffKind kind, QWidget *parent = nullptr);
    ~TariffWindow() override;

    DateField *dateField() const { return m_date; }
    QPushButton *loadButton() const { return m_load; }
    QPushButton *printButton() const { return m_print; }
    TableGrid *grid() const { return m_grid; }
    ProgressPanel *progressPanel() const { return m_progress; }
    // The workbook the last print wrote (empty before).
    const QString &printedPath() const { return m_printed; }

protected:
    TableSet &database() const { return *m_db; }
    QGridLayout *layoutGrid() const { return m_layout; }
    // Reads the grid's rows (and what a window shows beside them) anew.
    virtual void refresh();
    void showEvent(QShowEvent *event) override;

private:
    void load();
    void print();

    TariffKind m_kind;
    std::unique_ptr<TableSet> m_db;
    QGridLayout *m_layout;
    DateField *m_date;
    QPushButton *m_load;
    QPushButton *m_print;
    TableGrid *m_grid;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
    QString m_printed;
    bool m_shown = false;
};
