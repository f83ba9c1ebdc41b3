#pragma once

#include "directories/ReferenceLoads.h"
#include "directories/ui/DirectoryWindow.h"

#include <memory>

class DateField;
class JobRunner;
class ProgressPanel;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// A directory window with buttons under its grid that run jobs with their progress.
class LoadingDirectoryWindow : public DirectoryWindow
{
    Q_OBJECT
public:
    explicit LoadingDirectoryWindow(const QString &windowClass, QWidget *parent = nullptr);
    JobRunner *runner() const { return m_runner; }

protected:
    QPushButton *addButton(const QString &text, int column, bool visible = true);
    void reloadRows();

private:
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};

// "Справочник врачей и медицинских сестер": the staff with the surname of the
// current row above the grid, the orders, the print, the district export and
// the hidden load of FFIOV of the current directory.
class TFSpVr : public LoadingDirectoryWindow
{
    Q_OBJECT
public:
    explicit TFSpVr(QWidget *parent = nullptr);
    QLabel *surnameLabel() const { return m_surname; }
    QRadioButton *orderButton(int i) const;
    QPushButton *sortButton() const { return m_sort; }
    QPushButton *printButton() const { return m_print; }
    QPushButton *exportButton() const { return m_export; }
    QLabel *exportLabel(int i) const { return m_exported[i]; }
    QPushButton *rmisCodesButton() const { return m_rmisCodes; }
    QPushButton *rmisRecodeButton() const { return m_rmisRecode; }

private:
    void showSurname(int row);
    int chosenOrder() const;
    void sort();
    void print();
    void exportDistrict();
    void load();

    QLabel *m_surname;
    QButtonGroup *m_orders;
    QPushButton *m_sort, *m_print, *m_export, *m_load, *m_rmisCodes, *m_rmisRecode;
    QLabel *m_exported[2];
};

// "Справочник МЭСов": the MES with, for the current one, its services of
// treatment and of diagnosis; the load, the search and the print.
class TFSpMES : public LoadingDirectoryWindow
{
    Q_OBJECT
public:
    explicit TFSpMES(QWidget *parent = nullptr);
    ~TFSpMES() override;
    EditGrid *treatmentGrid() const { return m_treatmentGrid; }
    EditGrid *diagnosisGrid() const { return m_diagnosisGrid; }
    QRadioButton *byMkb() const { return m_byMkb; }
    QRadioButton *byMes() const { return m_byMes; }
    QLineEdit *searchField() const { return m_search; }
    QPushButton *findButton() const { return m_find; }
    QPushButton *loadButton() const { return m_load; }
    QPushButton *printButton() const { return m_print; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showServicesOf(int row);
    void chooseSearch(bool byMkb);
    void find();
    void load();
    void print();

    std::unique_ptr<EditableRows> m_treatment, m_diagnosis;
    EditGrid *m_treatmentGrid, *m_diagnosisGrid;
    QPushButton *m_load, *m_find, *m_print;
    QRadioButton *m_byMkb, *m_byMes;
    QLabel *m_searchLabel;
    QLineEdit *m_search;
};

// "Справочник нозологий по МКБ 10" and "Загрузить нозологии".
class TFNoz : public LoadingDirectoryWindow
{
    Q_OBJECT
public:
    explicit TFNoz(QWidget *parent = nullptr);
    QPushButton *loadButton() const { return m_load; }

private:
    QPushButton *m_load;
};

// "Справочник ЛПУ" with its hidden "Загрузить".
class TFLPU : public LoadingDirectoryWindow
{
    Q_OBJECT
public:
    explicit TFLPU(QWidget *parent = nullptr);
    QPushButton *loadButton() const { return m_load; }

private:
    QPushButton *m_load;
};

// "Справочник лицензий", its message label and "Обновить лицензии".
class TFSpLic : public LoadingDirectoryWindow
{
    Q_OBJECT
public:
    explicit TFSpLic(QWidget *parent = nullptr);
    QPushButton *loadButton() const { return m_load; }
    QLabel *messageLabel() const { return m_message; }

private:
    QPushButton *m_load;
    QLabel *m_message;
};

// "Справочник стоимости обращений": the dated load of obrc.DBF, the loaded
// dates and the print.
class TFSp_st_obr : public LoadingDirectoryWindow
{
    Q_OBJECT
public:
    explicit TFSp_st_obr(QWidget *parent = nullptr);
    DateField *dateField() const { return m_date; }
    QPushButton *loadButton() const { return m_load; }
    QPushButton *printButton() const { return m_print; }
    QLabel *datesLabel(int line) const { return m_dates[line]; }

private:
    void showDates();
    void load();
    void print();

    DateField *m_date;
    QPushButton *m_load, *m_print, *m_delete;
    QLabel *m_dates[2];
};

// "Справочник тарифов за счет средств модернизации": the grid; the two loads
// with their date field are hidden.
class TFSpTarFed : public LoadingDirectoryWindow
{
    Q_OBJECT
public:
    explicit TFSpTarFed(QWidget *parent = nullptr);
    QPushButton *loadButton() const { return m_load; }
    QPushButton *loadOnDateButton() const { return m_loadOnDate; }

private:
    void loadOnDate();
    void showLoad(QPushButton *button, const ForeignRecordsLoad &load);

    QLabel *m_message;
    QPushButton *m_load, *m_loadOnDate;
    DateField *m_date;
    QLabel *m_dateLabel;
};

// "Изменение файла услуг": the night reception sign on the service lines.
class TFUsl_n : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFUsl_n(QWidget *parent = nullptr);
    QPushButton *runButton() const { return m_run; }
    JobRunner *runner() const { return m_runner; }

private:
    QPushButton *m_run;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
};
