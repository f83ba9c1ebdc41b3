/*
 * Runs the OMS register of services in two phases. prepare checks the period and starts a job that
 * calls collectServices. Its result goes to prepared, which keeps the period and rows and enables
 * the register controls. Each of the three register buttons hands write a writer function. write
 * starts a new job that first stores the kept rows on that job's TableSet, then calls the writer
 * and opens the workbook it returns. Register controls stay disabled from construction and during
 * each new preparation, until prepared runs.
 */
#include "registers/ui/ReesUslU.h"

#include "platform/Feedback.h"
#include "registers/ServicesRegister.h"
#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/OpenWorkbook.h"
#include "widgets/ProgressPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Kept as a constant because prepare puts this caption back after phaseShown has replaced it with
// phase names.
const QString prepareCaption = QStringLiteral("Подготовить данные");
const QString choiceTitle = QStringLiteral("Сделайте свой выбор");

} // namespace

TFReesUsl::TFReesUsl(QWidget *parent)
    : OperationWindow(QStringLiteral("Реестр оказанных услуг и посещений  по ОМС"), parent)
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_prepare(new QPushButton(prepareCaption, this))
    , m_identified(new QCheckBox(QStringLiteral("Только по идентифицированным"), this))
    , m_kinds(new ChoiceGroup(choiceTitle,
          { QStringLiteral("По специалистам"), QStringLiteral("По специальности"),
              QStringLiteral("По услугам и посещениям"), QStringLiteral("По услугам и посещениям с № карт") },
          this))
    , m_categories(new ChoiceGroup(choiceTitle,
          { QStringLiteral("По неработающим пенсионерам"), QStringLiteral("По работающим гражданам"),
              QStringLiteral("По остальным категориям"), QStringLiteral("По всем вместе") },
          this))
    , m_register(new QPushButton(QStringLiteral("Сформировать реестр оказанных услуг"), this))
    , m_emergency(new QPushButton(QStringLiteral("Реестр услуг неотложной помощи"), this))
    , m_preventive(new QPushButton(QStringLiteral("Реестр услуг профилактической помощи"), this))
    , m_message(new QLabel(servicesMissingDatesMessage(), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *grid = new QGridLayout(this);
    addPeriodRow(grid, 0, m_from, m_to);
    grid->addWidget(m_message, 1, 0, 1, 4);
    grid->addWidget(m_prepare, 2, 0, 1, 2);
    grid->addWidget(m_identified, 2, 2, 1, 2);
    grid->addWidget(m_progress, 3, 0, 1, 4);
    grid->addWidget(m_kinds, 4, 0, 1, 2);
    grid->addWidget(m_categories, 4, 2, 1, 2);
    grid->addWidget(m_register, 5, 0, 1, 4);
    grid->addWidget(m_emergency, 6, 0, 1, 4);
    grid->addWidget(m_preventive, 7, 0, 1, 4);
    grid->setRowStretch(8, 1);
    m_message->hide();
    m_progress->hide();
    // The defaults are the first kind, ServicesKind::ByStaff, and the last category: count() - 1 =
    // 3 = ServicesCategory::All.
    m_kinds->setCurrentIndex(0);
    m_categories->setCurrentIndex(m_categories->count() - 1);
    // No rows are prepared yet, so m_period and m_rows hold nothing a register could use.
    enableRegisters(false);
    for (QPushButton *button : { m_prepare, m_register, m_emergency, m_preventive })
        button->setAutoDefault(false);

    connect(m_prepare, &QPushButton::clicked, this, &TFReesUsl::prepare);
    // the button's caption shows the phase of the preparation
    connect(m_progress, &ProgressPanel::phaseShown, this, [this](const QString &phase) {
        // An empty phase keeps the last caption shown, and prepare resets it.
        if (!phase.isEmpty())
            m_prepare->setText(phase);
    });
    connect(m_register, &QPushButton::clicked, this, [this] {
        ServicesRegisterRequest request;
        // The choices are listed in enum order, so the index converts directly; for example, index
        // 2 "По услугам и посещениям" gives ServicesKind::ByService.
        request.kind = ServicesKind(m_kinds->currentIndex());
        request.category = ServicesCategory(m_categories->currentIndex());
        // The prepared period is used, not the date fields, so dates edited after preparing take
        // effect only after a new preparation.
        request.from = m_period.from;
        request.to = m_period.to;
        write([request](const TableSet &db, const QString &startDir) {
            return writeServicesRegister(db, startDir, request);
        }, m_register);
    });
    connect(m_emergency, &QPushButton::clicked, this, [this] {
        // The period is captured by value when the button is clicked.
        write([period = m_period](const TableSet &db, const QString &startDir) {
            return writeEmergencyRegister(db, startDir, period.from, period.to);
        }, m_emergency);
    });
    connect(m_preventive, &QPushButton::clicked, this, [this] {
        write([period = m_period](const TableSet &db, const QString &startDir) {
            return writePreventiveRegister(db, startDir, period.from, period.to);
        }, m_preventive);
    });
    resize(560, 400);
}

TFReesUsl::~TFReesUsl() = default;

void TFReesUsl::enableRegisters(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *> { m_kinds, m_categories, m_register, m_emergency, m_preventive })
        w->setEnabled(enabled);
}

void TFReesUsl::prepare()
{
    // The identified option is part of the period, so it decides which rows collectServices
    // gathers.
    const ServicesPeriod period { m_from->date(), m_to->date(), m_identified->isChecked() };
    if (!period.complete()) {
        m_message->show();
        m_from->setFocus();
        return;
    }
    m_message->hide();
    m_prepare->setText(prepareCaption);
    // The old rows stay in m_rows, but their buttons are off until the new rows arrive and replace
    // them.
    enableRegisters(false);
    const Config settings = config();
    m_runner->start<PreparedServices>(
        settings,
        [settings, period](TableSet &db, Feedback &feedback) {
            return collectServices(db, settings, period, feedback);
        },
        [this, period](const PreparedServices &rows) { prepared(period, rows); });
}

void TFReesUsl::prepared(const ServicesPeriod &period, const PreparedServices &rows)
{
    m_period = period;
    m_rows = rows;
    enableRegisters(true);
    // Once rows are prepared the option is disabled, and later preparations read the state it was
    // left in.
    m_identified->setEnabled(false);
    m_kinds->setFocus();
}

// Each register is written by a job of its own, on whose connection the
// prepared rows are stored first: the work table goes with its connection.
void TFReesUsl::write(const Writer &writer, QPushButton *button)
{
    const Config settings = config();
    m_runner->start<QString>(
        settings,
        [rows = m_rows, writer, startDir = settings.startDir()](TableSet &db, Feedback &feedback) {
            // Storing comes before the writer because the writers read the work table on this same
            // db.
            rows.store(db);
            const QString path = writer(db, startDir);
            feedback.setProgress(100);
            return path;
        },
        [button](const QString &path) {
            button->setFocus(); // the operator goes on from the button pressed
            openWorkbook(path);
        });
}
