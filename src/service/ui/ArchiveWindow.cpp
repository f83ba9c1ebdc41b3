/*
 * A window that checks the chosen period and runs moveCoupons in its own direction through
 * JobRunner, showing progress and then the run's label.
 */
#include "service/ui/ArchiveWindow.h"

#include "widgets/Fields.h"
#include "platform/Period.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

ArchiveWindow::ArchiveWindow(
    ArchiveDirection direction, const QString &caption, const QString &button, QWidget *parent)
    : OperationWindow(caption, parent)
    , m_direction(direction)
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_move(new QPushButton(button, this))
    , m_result(new QLabel(this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *grid = new QGridLayout(this);
    addPeriodRow(grid, 0, m_from, m_to);
    grid->addWidget(m_move, 1, 0, 1, 4);
    grid->addWidget(m_progress, 2, 0, 1, 4);
    grid->addWidget(m_result, 3, 0, 1, 4);
    m_progress->hide();
    m_move->setAutoDefault(false);
    connect(m_move, &QPushButton::clicked, this, &ArchiveWindow::move);
}

void ArchiveWindow::move()
{
    // An incomplete period stops here, before any job starts, with the message shown and focus on
    // the first date.
    if (!Period { m_from->date(), m_to->date() }.isComplete()) {
        m_result->setText(missingConditionsMessage());
        m_from->setFocus();
        return;
    }
    m_result->clear();
    // The direction and both dates are copied into the job when the button is pressed, so editing
    // the fields during the run does not reach it.
    m_runner->start<ArchiveRun>(
        config(),
        [direction = m_direction, from = m_from->date(), to = m_to->date()](
            TableSet &db, Feedback &feedback) { return moveCoupons(db, direction, from, to, feedback); },
        [this](const ArchiveRun &run) { m_result->setText(run.label); });
}
