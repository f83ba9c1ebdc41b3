/*
 * Builds the local population register window and runs its jobs. The window has three modes, an
 * all-or-one-insurer scope, a period, an insurer list, and make and export buttons. The list and
 * the export button appear only after a single insurer is chosen. `make` validates the form and
 * runs `makeLocalRegister` on the `JobRunner`. `exportData` instead calls `exportInsurerData`
 * directly inside `guarded`, on the window's own lazily opened database. That same database fills
 * the insurer list during construction.
 */
#include "billing/ui/ReeSFU.h"

#include "billing/LocalRegister.h"
#include "db/ClinicDatabase.h"
#include "db/InsurerCode.h"
#include "exports/InsurerExport.h"
#include "platform/Period.h"
#include "platform/TableSet.h"
#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/OpenWorkbook.h"
#include "widgets/ProgressPanel.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Makes a box titled "Сформировать", moves each button into it and adds it to `group` with ids 0,
// 1, 2 in list order; the caller places the returned box in its layout.
QGroupBox *radioGroup(QWidget *parent, QButtonGroup *group, const QList<QRadioButton *> &buttons)
{
    auto *box = new QGroupBox(QStringLiteral("Сформировать"), parent);
    auto *layout = new QVBoxLayout(box);
    int id = 0;
    for (QRadioButton *b : buttons) {
        b->setParent(box);
        layout->addWidget(b);
        group->addButton(b, id++);
    }
    return box;
}

// Restored on the make button once a register finishes, after the progress phases have replaced
// it.
const QString makeCaption = QStringLiteral("Сформировать");

} // namespace

TFReeSF::TFReeSF(QWidget *parent)
    : OperationWindow(QStringLiteral("Формирование счет-фактуры и реестра для местного населения"), parent)
    , m_modes(new QButtonGroup(this))
    , m_patientRegister(new QRadioButton(QStringLiteral("Реестр пролеченных больных")))
    , m_invoice(new QRadioButton(QStringLiteral("Счет-фактуру")))
    , m_cases(new QRadioButton(QStringLiteral("Формирование с учетом обращений")))
    , m_allInsurers(new QRadioButton(QStringLiteral("По всем страховым компаниям")))
    , m_oneInsurer(new QRadioButton(QStringLiteral("По отдельной страховой компании")))
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_insurers(new LookupCombo(this))
    , m_make(new QPushButton(makeCaption, this))
    , m_export(new QPushButton(QStringLiteral("Выгрузка данных по компании"), this))
    , m_message(new QLabel(this))
    , m_exportDone(new QLabel(this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(radioGroup(this, m_modes, { m_patientRegister, m_invoice, m_cases }));
    // The scope group only makes its two buttons exclusive; nothing reads ids from it later, and
    // it is parented to the window so it lives as long as the window.
    auto *scopes = new QButtonGroup(this);
    layout->addWidget(radioGroup(this, scopes, { m_allInsurers, m_oneInsurer }));
    layout->addWidget(periodBox(this, m_from, m_to));
    layout->addWidget(m_insurers);
    layout->addWidget(m_make);
    layout->addWidget(m_progress);
    layout->addWidget(m_export);
    layout->addWidget(m_message);
    layout->addWidget(m_exportDone);

    m_cases->setChecked(true);
    m_allInsurers->setChecked(true);
    // Hidden until the one-insurer scope is toggled on.
    m_insurers->hide();
    m_export->hide();
    m_progress->hide();
    m_make->setAutoDefault(false);
    // Only `m_allInsurers` is connected; because the two scope buttons are exclusive, switching
    // either way emits `toggled` on it. Switching back to all hides only the list, and
    // `exportData` refuses any export unless the one-insurer scope is checked.
    connect(m_allInsurers, &QRadioButton::toggled, this, &TFReeSF::chooseInsurerScope);
    connect(m_make, &QPushButton::clicked, this, &TFReeSF::make);
    connect(m_export, &QPushButton::clicked, this, &TFReeSF::exportData);
    // the button's caption shows the phase while the register is made
    connect(m_progress, &ProgressPanel::phaseShown, this, [this](const QString &phase) {
        if (!phase.isEmpty())
            m_make->setText(phase);
    });
    // Filling the list is the first call of `database()`, so the connection opens here; `guarded`
    // receives any failure.
    guarded([this] {
        QList<std::pair<QString, QString>> rows;
        for (const CodedValue &insurer : localInsurers(database()))
            rows.append({ insurer.code, insurer.text });
        m_insurers->setRows(rows);
    });
    resize(460, 420);
}

// Defined here rather than in the header so that `TableSet` is a complete type where the
// `unique_ptr` deletes it.
TFReeSF::~TFReeSF() = default;

TableSet &TFReeSF::database()
{
    // Opened on first use and kept until the window is destroyed; the register job gets its own
    // connection from the runner.
    if (!m_db)
        m_db = ClinicDatabase::open(config());
    return *m_db;
}

void TFReeSF::chooseInsurerScope()
{
    if (m_oneInsurer->isChecked()) {
        m_insurers->show();
        m_export->show();
    } else {
        m_insurers->hide();
    }
}

void TFReeSF::make()
{
    if (!m_modes->checkedButton()) {
        m_message->setText(missingConditionsMessage());
        m_patientRegister->setFocus();
        return;
    }
    // A single-insurer run with no insurer picked is refused before any request is built.
    if (m_oneInsurer->isChecked() && m_insurers->currentCode().isEmpty()) {
        m_message->setText(missingConditionsMessage());
        m_insurers->setFocus();
        return;
    }
    LocalRegisterRequest request;
    request.mode = m_patientRegister->isChecked() ? RegisterMode::PatientRegister
        : m_invoice->isChecked()                  ? RegisterMode::Invoice
                                                  : RegisterMode::Cases;
    request.scope = m_oneInsurer->isChecked() ? InsurerScope::One : InsurerScope::All;
    request.from = m_from->date();
    request.to = m_to->date();
    // The current code is copied even for the all scope; `request.scope` tells the callee which
    // applies.
    request.insurer = InsurerCode(m_insurers->currentCode());
    // This is tested only after the form checks pass, so a run that would produce nothing shows
    // its own message instead of starting.
    if (makesNothing(request)) {
        m_message->setText(makesNothingMessage());
        return;
    }
    m_message->clear();
    const Config settings = config();
    m_runner->start<LocalRegisterOutcome>(
        settings,
        [settings, request](
            TableSet &db, Feedback &feedback) { return makeLocalRegister(db, settings, request, feedback); },
        [this](const LocalRegisterOutcome &outcome) {
            m_make->setText(makeCaption);
            m_message->setText(writtenMessage(outcome));
            openWorkbooks({ outcome.registerPath, outcome.invoicePath });
        });
}

void TFReeSF::exportData()
{
    InsurerExportRequest request;
    request.from = m_from->date();
    request.to = m_to->date();
    request.insurer = m_insurers->currentCode();
    // The export is of the insurer chosen, never of one picked before "all" was.
    if (!m_oneInsurer->isChecked() || !insurerExportCanStart(request)) {
        m_message->setText(missingConditionsMessage());
        return;
    }
    m_message->clear();
    guarded([&] {
        // Runs synchronously inside the click handler on the window's connection, unlike `make`,
        // which goes through the runner.
        const InsurerExportOutcome outcome = exportInsurerData(database(), config(), request);
        m_exportDone->setText(outcome.done);
    });
}
