#pragma once

#include "widgets/OperationWindow.h"

class QCheckBox;
class QLabel;
class QProgressBar;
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
    QLabel *statusLabel() const { return m_status; }

private:
    void createIndexes();

    QCheckBox *m_database;
    QCheckBox *m_directories;
    QCheckBox *m_archive;
    QCheckBox *m_registry;
    QPushButton *m_start;
    QProgressBar *m_progress;
    QLabel *m_status;
};
