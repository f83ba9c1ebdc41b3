/*
 * Runs the budget register of services and visits, in two phases like the OMS window. prepare
 * checks the dates and starts a job that calls collectBudgetServices. prepared keeps the period
 * and rows and enables the choices and the button. writeRegister builds a ServicesRegisterRequest
 * from the two choices and the kept period. It then starts a job that stores the rows, checks for
 * cancellation, writes with writeBudgetServicesRegister and opens the result. This window has no
 * identified option and only one register button.
 */
#include "registers/ui/ReesUslbU.h"

#include "platform/Feedback.h"
#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/OpenWorkbook.h"
#include "widgets/ProgressPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

const QString choiceTitle = QStringLiteral("Сделайте свой выбор");

} // namespace

TFReesUslB::TFReesUslB(QWidget *parent)
    : OperationWindow(QStringLiteral("FReesUslB"), parent)
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_prepare(new QPushButton(QStringLiteral("Подготовить данные"), this))
    , m_kinds(new ChoiceGroup(choiceTitle,
          { QStringLiteral("По специалистам"), QStringLiteral("По специальности"),
              QStringLiteral("По услугам и посещениям"), QStringLiteral("По услугам и посещениям с № карт") },
          this))
    , m_categories(new ChoiceGroup(choiceTitle,
          { QStringLiteral("По неработающим пенсионерам"), QStringLiteral("По работающим гражданам"),
              QStringLiteral("По остальным категориям"), QStringLiteral("По всем вместе") },
          this))
    , m_register(new QPushButton(QStringLiteral("Сформировать"), this))
    , m_message(new QLabel(servicesMissingDatesMessage(), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *grid = new QGridLayout(this);
    addPeriodRow(grid, 0, m_from, m_to);
    grid->addWidget(m_message, 1, 0, 1, 4);
    grid->addWidget(m_prepare, 2, 0, 1, 4);
    grid->addWidget(m_progress, 3, 0, 1, 4);
    grid->addWidget(m_kinds, 4, 0, 1, 2);
    grid->addWidget(m_categories, 4, 2, 1, 2);
    grid->addWidget(m_register, 5, 0, 1, 4);
    grid->setRowStretch(6, 1);
    m_message->hide();
    m_progress->hide();
    m_kinds->setCurrentIndex(0);
    // Unlike the OMS window, the category starts at index 0, ServicesCategory::Pensioners.
    m_categories->setCurrentIndex(0);
    // The controls stay off until a preparation has produced rows for them.
    enableRegister(false);
    for (QPushButton *button : { m_prepare, m_register })
        button->setAutoDefault(false);
    connect(m_prepare, &QPushButton::clicked, this, &TFReesUslB::prepare);
    connect(m_register, &QPushButton::clicked, this, &TFReesUslB::writeRegister);
    resize(560, 360);
}

TFReesUslB::~TFReesUslB() = default;

void TFReesUslB::enableRegister(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *> { m_kinds, m_categories, m_register })
        w->setEnabled(enabled);
}

void TFReesUslB::prepare()
{
    // Only the two dates are given here; unlike the OMS window there is no identified flag.
    const ServicesPeriod period { m_from->date(), m_to->date() };
    if (!period.complete()) {
        m_message->show();
        m_from->setFocus();
        return;
    }
    m_message->hide();
    // Disabling blocks registers from the previous rows while new ones are being collected.
    enableRegister(false);
    m_runner->start<PreparedBudgetServices>(
        config(),
        [period](TableSet &db, Feedback &feedback) { return collectBudgetServices(db, period, feedback); },
        [this, period](const PreparedBudgetServices &rows) { prepared(period, rows); });
}

void TFReesUslB::prepared(const ServicesPeriod &period, const PreparedBudgetServices &rows)
{
    m_period = period;
    m_rows = rows;
    enableRegister(true);
    m_kinds->setFocus();
}

// Each register is written by a job of its own, on whose connection the
// prepared rows are stored first: the work table goes with its connection.
void TFReesUslB::writeRegister()
{
    ServicesRegisterRequest request;
    // Choice positions match the enum values, for example index 3 gives
    // ServicesKind::ByServiceWithCards.
    request.kind = ServicesKind(m_kinds->currentIndex());
    request.category = ServicesCategory(m_categories->currentIndex());
    // The period of the last preparation is used, not the current date fields.
    request.from = m_period.from;
    request.to = m_period.to;
    const Config settings = config();
    m_runner->start<QString>(
        settings,
        [rows = m_rows, request, startDir = settings.startDir()](TableSet &db, Feedback &feedback) {
            rows.store(db);
            // A cancel noticed after storing stops the job before any workbook is written.
            feedback.throwIfCancelled();
            const QString path = writeBudgetServicesRegister(db, startDir, request);
            feedback.setProgress(100);
            return path;
        },
        [this](const QString &path) {
            m_register->setFocus();
            openWorkbook(path);
        });
}
