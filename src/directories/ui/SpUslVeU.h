/*
 * Declares the veterans' tariff window. It owns its TableSet through a unique_ptr while TableSet
 * is only forward-declared here, so the destructor is defined in the source file. m_shown limits
 * the grid's first load to the first show.
 */
#pragma once

#include "widgets/OperationWindow.h"

#include <memory>

class JobRunner;
class ProgressPanel;
class QPushButton;
class TableGrid;
class TableSet;

// "Дополнительный справочник услуг для участников ВОВ": FYSV.DBF appended
// whole to fysv, which "Очистить справочник" empties.
class TFSpUslVe : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFSpUslVe(QWidget *parent = nullptr);
    ~TFSpUslVe() override;

    QPushButton *loadButton() const { return m_load; }
    QPushButton *clearButton() const { return m_clear; }
    TableGrid *grid() const { return m_grid; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    std::unique_ptr<TableSet> m_db;
    QPushButton *m_load;
    QPushButton *m_clear;
    TableGrid *m_grid;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
    bool m_shown = false;
};
