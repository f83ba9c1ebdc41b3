/*
 * Builds the section register window and runs its job. `make` refuses to run until the single mode
 * button is checked. It then builds a `Period` from the two date fields and runs
 * `makeSectionRegister` on the `JobRunner`. While the job runs, the `ProgressPanel`'s phases
 * replace the button caption. Completion restores the caption, shows the written message and opens
 * the register workbook.
 */
#include "billing/ui/ReesUchU.h"

#include "billing/SectionRegister.h"
#include "platform/Period.h"
#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/OpenWorkbook.h"
#include "widgets/ProgressPanel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The caption put back on the make button when the job completes.
const QString makeCaption = QStringLiteral("Сформировать");

} // namespace

TFReesUch::TFReesUch(QWidget *parent)
    : OperationWindow(QStringLiteral("Реестр по участкам"), parent)
    , m_sections(new QRadioButton(QStringLiteral("Реестр местных больных по участкам")))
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
    // The button starts unchecked and has no group, so the first click on make is refused until
    // the user checks it.
    m_sections->setParent(modeBox);
    modes->addWidget(m_sections);
    layout->addWidget(modeBox);
    layout->addWidget(periodBox(this, m_from, m_to));
    layout->addWidget(m_make);
    layout->addWidget(m_progress);
    layout->addWidget(m_message);
    m_message->setWordWrap(true);
    m_progress->hide();
    m_make->setAutoDefault(false);
    connect(m_make, &QPushButton::clicked, this, &TFReesUch::make);
    // Ignoring empty phases keeps the button caption from going blank.
    connect(m_progress, &ProgressPanel::phaseShown, this, [this](const QString &phase) {
        if (!phase.isEmpty())
            m_make->setText(phase);
    });
    resize(420, 240);
}

void TFReesUch::make()
{
    if (!m_sections->isChecked()) {
        m_message->setText(missingConditionsMessage());
        m_sections->setFocus();
        return;
    }
    m_message->clear();
    const Config settings = config();
    // The period is passed on as it stands; this window does not test it for completeness.
    const Period period { m_from->date(), m_to->date() };
    m_runner->start<LocalRegisterOutcome>(
        settings,
        [settings, period](
            TableSet &db, Feedback &feedback) { return makeSectionRegister(db, settings, period, feedback); },
        [this](const LocalRegisterOutcome &outcome) {
            m_make->setText(makeCaption);
            m_message->setText(writtenMessage(outcome));
            // Only the register path is opened; the section register's outcome is shown through
            // the same message helper as the other registers.
            openWorkbook(outcome.registerPath);
        });
}
