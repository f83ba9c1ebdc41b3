#include "exports/ui/VigrU.h"

#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TFVigr::TFVigr(QWidget *parent)
    : OperationWindow(QStringLiteral("Выгрузка данных за отчетный период по ОМС"), parent)
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_export(new QPushButton(QStringLiteral("Выгрузить"), this))
    , m_identification(new QPushButton(QStringLiteral("Сформировать для идентификации"), this))
    , m_xml(new QPushButton(QStringLiteral("Выгрузить в XML формате"), this))
    , m_message(new QLabel(missingConditionsMessage(), this))
    , m_result(new QLabel(this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("За период"), this), 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("С"), this), 1, 0);
    grid->addWidget(m_from, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("по"), this), 1, 2);
    grid->addWidget(m_to, 1, 3);
    grid->addWidget(m_export, 2, 0, 1, 2);
    grid->addWidget(m_identification, 2, 2, 1, 2);
    grid->addWidget(m_xml, 3, 0, 1, 4);
    grid->addWidget(m_message, 4, 0, 1, 4);
    grid->addWidget(m_progress, 5, 0, 1, 4);
    grid->addWidget(m_result, 6, 0, 1, 4);
    m_xml->hide(); // the form keeps it, with no action
    m_message->hide();
    m_progress->hide();
    for (QPushButton *button : { m_export, m_identification, m_xml })
        button->setAutoDefault(false);
    connect(m_export, &QPushButton::clicked, this, [this] {
        run([listingDir = QDir::currentPath()](TableSet &db, const Config &config, const Period &period,
                Feedback &feedback) { return exportOmsPeriod(db, config, period, listingDir, feedback); });
    });
    connect(m_identification, &QPushButton::clicked, this, [this] {
        run([](TableSet &db, const Config &config, const Period &period, Feedback &feedback) {
            return makeIdentificationPackage(db, config, period, feedback);
        });
    });
}

void TFVigr::run(const Job &job)
{
    const Period period { m_from->date(), m_to->date() };
    if (!period.isComplete()) {
        m_message->show();
        m_from->setFocus();
        return;
    }
    m_message->hide();
    m_result->clear();
    m_runner->start<OmsExportOutcome>(
        config(),
        [job, config = config(), period](
            TableSet &db, Feedback &feedback) { return job(db, config, period, feedback); },
        [this](const OmsExportOutcome &outcome) { m_result->setText(outcome.label); });
}
