/*
 * Builds the budget register window and runs its job. The window collects a mode (patient register
 * or invoice) and a period. `ReestFormir` turns the form into a `BudgetRegisterRequest` and
 * refuses an incomplete form with a message and a focus change. Otherwise it starts
 * `makeBudgetRegister` on the `JobRunner`, which drives the `ProgressPanel`. While the job runs,
 * each non-empty phase the panel reports replaces the make button's caption. The completion
 * callback puts the caption back, shows the written message and opens the produced workbooks.
 */
#include "billing/ui/ReeSFBU.h"

#include "billing/BudgetRegister.h"
#include "platform/Period.h"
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

// The make button's caption, shared by the constructor and the completion callback that restores
// it after the phases have overwritten it.
const QString makeCaption = QStringLiteral("Сформировать");

} // namespace

TFReeSFB::TFReeSFB(QWidget *parent)
    : OperationWindow(QStringLiteral("Формирование счет-фактуры и реестра для по бюджету"), parent)
    , m_modes(new QButtonGroup(this))
    , m_patientRegister(new QRadioButton(QStringLiteral("Реестр пролеченных больных")))
    , m_invoice(new QRadioButton(QStringLiteral("Счет-фактуру")))
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_make(new QPushButton(makeCaption, this))
    , m_message(new QLabel(this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QVBoxLayout(this);
    auto *modeBox = new QGroupBox(QStringLiteral("Сформировать"), this);
    auto *modes = new QVBoxLayout(modeBox);
    int id = 0;
    // The buttons are created without a parent and moved into the box here; this order gives the
    // patient register id 0 and the invoice id 1 in `m_modes`.
    for (QRadioButton *b : { m_patientRegister, m_invoice }) {
        b->setParent(modeBox);
        modes->addWidget(b);
        m_modes->addButton(b, id++);
    }
    layout->addWidget(modeBox);
    layout->addWidget(periodBox(this, m_from, m_to));
    layout->addWidget(m_make);
    layout->addWidget(m_progress);
    layout->addWidget(m_message);
    m_message->setWordWrap(true);
    m_progress->hide();
    m_make->setAutoDefault(false);
    connect(m_make, &QPushButton::clicked, this, &TFReeSFB::ReestFormir);
    // Empty phases are ignored, so the caption never goes blank between phases.
    connect(m_progress, &ProgressPanel::phaseShown, this, [this](const QString &phase) {
        if (!phase.isEmpty())
            m_make->setText(phase);
    });
    resize(420, 260);
}

void TFReeSFB::ReestFormir()
{
    BudgetRegisterRequest request;
    // With no button checked this still yields PatientRegister, which is why the test below also
    // asks the group whether any button is checked.
    request.mode = m_invoice->isChecked() ? RegisterMode::Invoice : RegisterMode::PatientRegister;
    request.from = m_from->date();
    request.to = m_to->date();
    if (!m_modes->checkedButton() || !request.period().isComplete()) {
        m_message->setText(missingConditionsMessage());
        (m_modes->checkedButton() ? m_from : static_cast<QWidget *>(m_patientRegister))->setFocus();
        return;
    }
    m_message->clear();
    // The settings are copied once and captured by value, so the job never reads the window's
    // configuration while it runs.
    const Config settings = config();
    m_runner->start<LocalRegisterOutcome>(
        settings,
        [settings, request](
            TableSet &db, Feedback &feedback) { return makeBudgetRegister(db, settings, request, feedback); },
        [this](const LocalRegisterOutcome &outcome) {
            m_make->setText(makeCaption);
            m_message->setText(writtenMessage(outcome));
            // Both outcome paths are passed together so one call opens whatever the register step
            // produced.
            openWorkbooks({ outcome.registerPath, outcome.invoicePath });
        });
}
