#pragma once

#include "directories/ui/DirectoryWindow.h"

class DateField;
class JobRunner;
class ProgressPanel;
class QPushButton;

// "Справочник специальностей": the specialties by name, "Печать" and the
// hidden "Загрузить специальности" (sp_new of the current directory, appended).
class TFSpSpez : public DirectoryWindow
{
    Q_OBJECT
public:
    explicit TFSpSpez(QWidget *parent = nullptr);
    QPushButton *printButton() const { return m_print; }
    QPushButton *loadButton() const { return m_load; }
    JobRunner *runner() const { return m_runner; }
    const QString &printedPath() const { return m_printed; }

private:
    void print();
    void load();

    QPushButton *m_print;
    QPushButton *m_load;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
    QString m_printed;
};

// "Справочник страховых компаний": the territories and, beside them, the
// insurers of the selected territory, with the loads of both from TERR and
// COMPANY of the database directory.
class TFStrCom : public DirectoryWindow
{
    Q_OBJECT
public:
    explicit TFStrCom(QWidget *parent = nullptr);
    ~TFStrCom() override;
    EditGrid *insurersGrid() const { return m_insurersGrid; }
    EditableRows *insurers() const { return m_insurers.get(); }
    QPushButton *territoriesButton() const { return m_loadTerritories; }
    QPushButton *insurersButton() const { return m_loadInsurers; }
    JobRunner *runner() const { return m_runner; }

private:
    void showInsurersOf(int territoryRow);
    void loadTerritories();
    void loadInsurers();
    void afterLoad();

    std::unique_ptr<EditableRows> m_insurers;
    EditGrid *m_insurersGrid;
    QPushButton *m_loadTerritories;
    QPushButton *m_loadInsurers;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};

// "Справочник праздников": the days and a date field with "Добавить дни
// переноса" and "Удалить дни переноса".
class TFSpPraz : public DirectoryWindow
{
    Q_OBJECT
public:
    explicit TFSpPraz(QWidget *parent = nullptr);
    DateField *dateField() const { return m_date; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *deleteButton() const { return m_delete; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addDay();
    void deleteDay();

    DateField *m_date;
    QPushButton *m_add;
    QPushButton *m_delete;
};
