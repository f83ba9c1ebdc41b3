/*
 * Drives the re-indexing window: four group check boxes, a start button and a progress panel fed
 * by a JobRunner. A click gathers the boxes into ReindexGroups and hands reindexTables to the
 * runner. The button caption reports the run, and the runner's finished signal restores it.
 */
#include "db/ui/IndeU.h"

#include "db/Reindex.h"
#include "platform/Period.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFInde::TFInde(QWidget *parent)
    : OperationWindow(QStringLiteral("Индексация файлов базы данных"), parent)
    , m_database(new QCheckBox(QStringLiteral("Базу данных"), this))
    , m_directories(new QCheckBox(QStringLiteral("Справочники"), this))
    , m_archive(new QCheckBox(QStringLiteral("Архив"), this))
    , m_registry(new QCheckBox(QStringLiteral("Регистратуру"), this))
    , m_start(new QPushButton(QStringLiteral("Создать индекс"), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QVBoxLayout(this);
    for (QWidget *w : { static_cast<QWidget *>(m_database), static_cast<QWidget *>(m_directories),
             static_cast<QWidget *>(m_archive), static_cast<QWidget *>(m_registry),
             static_cast<QWidget *>(m_start), static_cast<QWidget *>(m_progress) })
        layout->addWidget(w);
    // Keeps the button from becoming the window's default button.
    m_start->setAutoDefault(false);
    connect(m_start, &QPushButton::clicked, this, &TFInde::createIndexes);
    // The caption is reset whenever the runner finishes, whatever the run's outcome.
    connect(m_runner, &JobRunner::finished, this, &TFInde::restoreCaption);
    resize(360, 260);
}

QLabel *TFInde::statusLabel() const
{
    return m_progress->phaseLabel();
}

// "Идет Индексация" while the tables are rebuilt, the button's own caption
// again once they are done or the run failed.
void TFInde::restoreCaption()
{
    m_start->setText(QStringLiteral("Создать индекс"));
}

void TFInde::createIndexes()
{
    ReindexGroups groups;
    groups.database = m_database->isChecked();
    groups.directories = m_directories->isChecked();
    groups.archive = m_archive->isChecked();
    groups.registry = m_registry->isChecked();
    // With no box checked, only the status line changes; nothing runs and the caption stays as it
    // was.
    if (!groups.database && !groups.directories && !groups.archive && !groups.registry) {
        statusLabel()->setText(missingConditionsMessage());
        return;
    }
    // Set before the start, so the caption shows the run until finished resets it.
    m_start->setText(QStringLiteral("Идет Индексация"));
    // The groups are captured by value, so the job keeps the choice made at the click. The
    // completion handler ignores the returned closing texts.
    m_runner->start<QStringList>(
        config(), [groups](TableSet &db, Feedback &feedback) { return reindexTables(db, groups, feedback); },
        [](const QStringList &) {});
}
