/*
 * Lays out the form shared by the period exports and runs a job through JobRunner. run reads the
 * two dates and, when either is missing, shows the message and stops. Otherwise it hides the
 * message, clears the last result and starts the job; the outcome's label ends up in the result
 * label. Subclasses connect their buttons to run, each with its own job.
 */
#include "exports/ui/PeriodExportWindow.h"

#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

PeriodExportWindow::PeriodExportWindow(const QString &caption, QWidget *parent)
    : OperationWindow(caption, parent)
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_export(new QPushButton(QStringLiteral("Выгрузить"), this))
    , m_message(new QLabel(missingConditionsMessage(), this))
    , m_result(new QLabel(this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
    , m_grid(new QGridLayout(this))
{
    // Grid rows: 0 the caption, 1 the dates, 2 "Выгрузить" in columns 0–1, 3 left free for
    // addButton, 4 the message, 5 the progress, 6 the result.
    m_grid->addWidget(new QLabel(QStringLiteral("За период"), this), 0, 0, 1, 4);
    m_grid->addWidget(new QLabel(QStringLiteral("С"), this), 1, 0);
    m_grid->addWidget(m_from, 1, 1);
    m_grid->addWidget(new QLabel(QStringLiteral("по"), this), 1, 2);
    m_grid->addWidget(m_to, 1, 3);
    m_grid->addWidget(m_export, 2, 0, 1, 2);
    m_grid->addWidget(m_message, 4, 0, 1, 4);
    m_grid->addWidget(m_progress, 5, 0, 1, 4);
    m_grid->addWidget(m_result, 6, 0, 1, 4);
    m_message->hide();
    m_progress->hide();
    m_export->setAutoDefault(false);
}

void PeriodExportWindow::addButton(QPushButton *button, int row, int column, int columnSpan)
{
    button->setAutoDefault(false);
    m_grid->addWidget(button, row, column, 1, columnSpan);
}

void PeriodExportWindow::run(const Job &job)
{
    const Period period { m_from->date(), m_to->date() };
    // The check runs before the runner starts, so an incomplete period never reaches a job.
    if (!period.isComplete()) {
        m_message->show();
        m_from->setFocus();
        return;
    }
    m_message->hide();
    m_result->clear();
    m_runner->start<PeriodExportOutcome>(
        config(),
        [job, config = config(), period](
            TableSet &db, Feedback &feedback) { return job(db, config, period, feedback); },
        [this](const PeriodExportOutcome &outcome) { m_result->setText(outcome.label); });
}
