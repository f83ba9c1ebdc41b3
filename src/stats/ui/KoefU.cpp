/*
 * Builds the coefficients window. It reads a period from two date fields. If a date is missing, it
 * shows a message instead. Otherwise it runs staffCoefficients through the JobRunner and opens the
 * finished workbook.
 */
#include "stats/ui/KoefU.h"

#include "stats/StaffCoefficients.h"
#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/OpenWorkbook.h"
#include "widgets/ProgressPanel.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TFKoef::TFKoef(QWidget *parent)
    : OperationWindow(QStringLiteral("Коэффициенты работы сотрудников"), parent)
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_compute(new QPushButton(QStringLiteral("Расчитать"), this))
    , m_message(new QLabel(this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *grid = new QGridLayout(this);
    addPeriodRow(grid, 0, m_from, m_to);
    m_compute->setAutoDefault(false);
    grid->addWidget(m_compute, 1, 0, 1, 4);
    grid->addWidget(m_message, 2, 0, 1, 4);
    grid->addWidget(m_progress, 3, 0, 1, 4);
    m_progress->hide();
    connect(m_compute, &QPushButton::clicked, this, &TFKoef::compute);
    resize(420, 160);
}

void TFKoef::compute()
{
    const Period period { m_from->date(), m_to->date() };
    // The period is checked here as well, so an incomplete one gives a message in the window
    // instead of an error from the job.
    if (!period.isComplete()) {
        m_message->setText(missingConditionsMessage());
        m_from->setFocus();
        return;
    }
    m_message->clear();
    m_runner->start<StaffCoefficientsRun>(
        config(),
        [startDir = config().startDir(), listingDir = QDir::currentPath(), period](TableSet &db,
            Feedback &feedback) { return staffCoefficients(db, startDir, listingDir, period, feedback); },
        [](const StaffCoefficientsRun &run) { openWorkbook(run.workbookPath); });
}
