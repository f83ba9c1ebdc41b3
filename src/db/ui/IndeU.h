/*
 * Declares the re-indexing window; its accessors hand out the child widgets, which the constructor
 * creates with the window as parent.
 */
#pragma once

#include "widgets/OperationWindow.h"

class JobRunner;
class ProgressPanel;
class QCheckBox;
class QLabel;
class QPushButton;

// "Индексация файлов базы данных": rebuilds the indexes of the chosen groups.
class TFInde : public OperationWindow
{
    Q_OBJECT
public:
    explicit TFInde(QWidget *parent = nullptr);

    QCheckBox *databaseBox() const { return m_database; }
    QCheckBox *directoriesBox() const { return m_directories; }
    QCheckBox *archiveBox() const { return m_archive; }
    QCheckBox *registryBox() const { return m_registry; }
    QPushButton *startButton() const { return m_start; }
    ProgressPanel *progressPanel() const { return m_progress; }
    QLabel *statusLabel() const; // the phase of the panel

private:
    // Connected to the start button's clicked signal in the constructor.
    void createIndexes();
    // Connected to the runner's finished signal.
    void restoreCaption();

    // Each box sets one flag of ReindexGroups, in the order database, directories, archive,
    // registry.
    QCheckBox *m_database;
    QCheckBox *m_directories;
    QCheckBox *m_archive;
    QCheckBox *m_registry;
    QPushButton *m_start;
    ProgressPanel *m_progress;
    // Constructed with the progress panel, which it updates while a job runs.
    JobRunner *m_runner;
};
