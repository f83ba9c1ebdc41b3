#pragma once

#include "widgets/OperationWindow.h"

#include <QAbstractTableModel>
#include <QCache>
#include <memory>

class ChoiceGroup;
class DateField;
class JobRunner;
class PopulationView;
class ProgressPanel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The rows of polis.dbf in the order of its view, each read from the file
// when the grid first asks for it.
class PopulationModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit PopulationModel(QObject *parent = nullptr);
    ~PopulationModel() override;

    // Shows another view (or none); the model owns it.
    void setView(std::unique_ptr<PopulationView> view);
    PopulationView *view() const { return m_view.get(); }
    // Re-reads the rows after the view's order changed.
    void reset();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::unique_ptr<PopulationView> m_view;
    mutable QCache<int, QStringList> m_rows;
};

// "База застрахованного населения": the insured population file in a grid,
// its search, its rebuild from the insurers' files, its indexes, the list of
// the persons attached to the clinic and the attachment act.
class TFSpZastr : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFSpZastr(QWidget *parent = nullptr);
    ~TFSpZastr() override;

    QTableView *grid() const { return m_grid; }
    PopulationModel *model() const { return m_model; }
    ChoiceGroup *searchBy() const { return m_searchBy; }
    QLineEdit *firstEntry() const { return m_first; }
    QLineEdit *secondEntry() const { return m_second; }
    QPushButton *searchButton() const { return m_search; }
    DateField *dateField() const { return m_date; }
    QLabel *waitLabel() const { return m_wait; }
    QPushButton *rebuildButton() const { return m_rebuild; }
    QPushButton *indexButton() const { return m_index; }
    QPushButton *listButton() const { return m_list; }
    QPushButton *actButton() const { return m_act; }
    ProgressPanel *progressPanel() const { return m_progress; }
    JobRunner *runner() const { return m_runner; }
    // The workbook the last list or act wrote (empty before).
    const QString &writtenPath() const { return m_written; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openFile();
    void chooseSearch(int index);
    void leaveFirst();
    void leaveSecond();
    void search();
    void rebuild();
    void index();
    void listAttached();
    void writeList(const QList<quint32> &persons);
    void makeAct();
    void showActRunning(bool running);

    PopulationModel *m_model;
    QTableView *m_grid;
    ChoiceGroup *m_searchBy;
    QLabel *m_firstLabel;
    QLineEdit *m_first;
    QLabel *m_secondLabel;
    QLineEdit *m_second;
    QPushButton *m_search;
    DateField *m_date;
    QLabel *m_wait;
    QPushButton *m_rebuild;
    QPushButton *m_index;
    QPushButton *m_list;
    QPushButton *m_act;
    ProgressPanel *m_progress;
    JobRunner *m_runner;
    QPushButton *m_captioned = nullptr; // the button whose caption follows the job's phase
    QString m_written;
    bool m_shown = false;
};
