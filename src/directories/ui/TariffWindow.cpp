/*
 * Shows one kind of dated tariff directory in a read-only grid and runs its load and print. The
 * database handle is opened once in the constructor and reused by refresh and by the load's
 * planning. The load and the print run through the JobRunner, which reports into the progress
 * panel and calls back into the window when it finishes. The grid is filled on the first show and
 * again after each finished load.
 */
#include "directories/ui/TariffWindow.h"

#include "db/ClinicDatabase.h"
#include "platform/TableSet.h"
#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/OpenWorkbook.h"
#include "widgets/ProgressPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

TariffWindow::TariffWindow(const QString &caption, TariffKind kind, QWidget *parent)
    : OperationWindow(caption, parent)
    , m_kind(kind)
    , m_db(ClinicDatabase::open(config()))
    , m_layout(new QGridLayout(this))
    , m_date(new DateField(this))
    , m_load(new QPushButton(QStringLiteral("Загрузить справочник"), this))
    , m_print(new QPushButton(QStringLiteral("Печать"), this))
    , m_grid(new TableGrid(this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    m_layout->addWidget(new QLabel(QStringLiteral("Начало действия"), this), 0, 0);
    m_layout->addWidget(new QLabel(QStringLiteral("справочника услуг"), this), 1, 0);
    m_layout->addWidget(m_date, 1, 1);
    m_layout->addWidget(m_load, 1, 2);
    m_layout->addWidget(m_print, 1, 3);
    m_layout->addWidget(m_grid, 2, 0, 1, 4);
    m_layout->addWidget(m_progress, 5, 0, 1, 4);
    m_layout->setRowStretch(2, 1);
    m_progress->hide();
    m_grid->setTabKeyNavigation(false); // Tab leaves the read-only grid for the fields
    for (QPushButton *button : { m_load, m_print })
        button->setAutoDefault(false);
    connect(m_load, &QPushButton::clicked, this, &TariffWindow::load);
    connect(m_print, &QPushButton::clicked, this, &TariffWindow::print);
    resize(900, 600);
}

TariffWindow::~TariffWindow() = default;

void TariffWindow::refresh()
{
    m_grid->showQuery(*m_db, tariffGrid(m_kind));
}

void TariffWindow::showEvent(QShowEvent *event)
{
    OperationWindow::showEvent(event);
    // std::exchange returns the old flag, so only the first show reads the grid; later shows keep
    // what it already holds.
    if (!std::exchange(m_shown, true))
        guarded([this] { refresh(); });
}

void TariffWindow::load()
{
    const QDate date = m_date->date();
    if (!date.isValid()) {
        m_date->setFocus();
        return;
    }
    // The plan is shared because both job lambdas keep it after load returns: the worker reads it,
    // and the finish handler shows its remarks.
    auto plan = std::make_shared<DatedLoadPlan>();
    if (!guarded([&] { *plan = planTariffLoad(*m_db, m_kind, date); }))
        return;
    bool again = false;
    // When the plan asks, Ok passes again=true to the job. Any other answer starts no job and sets
    // the button caption to 0, the same caption where a finished load shows its appended count.
    if (plan->asks()) {
        again
            = QMessageBox::question(this, windowTitle(), plan->question(), QMessageBox::Ok | QMessageBox::No)
            == QMessageBox::Ok;
        if (!again) {
            m_load->setText(QStringLiteral("0"));
            return;
        }
    }
    m_runner->start<int>(
        config(),
        [plan, again](TableSet &db, Feedback &feedback) { return runDatedLoad(db, *plan, again, feedback); },
        [this, plan](const int &appended) {
            m_load->setText(QString::number(appended));
            refresh();
            if (!plan->rows.remarks().isEmpty())
                QMessageBox::information(this, windowTitle(), plan->rows.remarks().join(QLatin1Char('\n')));
        });
}

void TariffWindow::print()
{
    const QDate date = m_date->date();
    if (!date.isValid()) {
        m_date->setFocus();
        return;
    }
    m_runner->start<QString>(
        config(),
        [kind = m_kind, date, startDir = config().startDir()](TableSet &db, Feedback &feedback) {
            return printTariffDirectory(db, startDir, kind, date, feedback);
        },
        [this](const QString &path) {
            m_printed = path;
            openWorkbook(path);
        });
}
