/*
 * Builds the window for the non-resident register and runs its jobs. The window offers three
 * modes, a period, an "all" flag, and make, XML and export buttons. Make and XML both call `make`,
 * which gets a validated `NonResidentRequest` from `readRequest` and runs
 * `makeNonResidentRegister` on the `JobRunner`. `exportData` checks only the period and runs
 * `exportNonResidents` on the same runner. Both completion callbacks write the outcome's texts
 * into `m_message` and `m_result`.
 */
#include "billing/ui/ReeSFInU.h"

#include "billing/NonResidentRegister.h"
#include "exports/NonResidentExport.h"
#include "platform/Period.h"
#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/OpenWorkbook.h"
#include "widgets/ProgressPanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFReeSFIn::TFReeSFIn(QWidget *parent)
    : OperationWindow(
        QStringLiteral("Формирование счет-фактуры и реестра для иногороднего населения"), parent)
    , m_modes(new QButtonGroup(this))
    , m_modeBox(new QGroupBox(QStringLiteral("Сформировать"), this))
    , m_patientRegister(new QRadioButton(QStringLiteral("Реестр пролеченных больных"), m_modeBox))
    , m_invoice(new QRadioButton(QStringLiteral("Счет-фактуру"), m_modeBox))
    , m_cases(new QRadioButton(QStringLiteral("Формирование с учетом обращений"), m_modeBox))
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_all(new QCheckBox(QStringLiteral("Рассчитываются все"), this))
    , m_make(new QPushButton(QStringLiteral("Сформировать"), this))
    , m_export(new QPushButton(QStringLiteral("Выгрузка данных по иногородним"), this))
    , m_xml(new QPushButton(QStringLiteral("XML"), this))
    , m_message(new QLabel(this))
    , m_result(new QLabel(this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QVBoxLayout(this);
    auto *modes = new QVBoxLayout(m_modeBox);
    int id = 0;
    for (QRadioButton *b : { m_patientRegister, m_invoice, m_cases }) {
        modes->addWidget(b);
        m_modes->addButton(b, id++);
    }
    layout->addWidget(m_modeBox);
    layout->addWidget(periodBox(this, m_from, m_to));
    layout->addWidget(m_all);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_make);
    buttons->addWidget(m_xml);
    layout->addLayout(buttons);
    layout->addWidget(m_export);
    layout->addWidget(m_progress);
    layout->addWidget(m_message);
    layout->addWidget(m_result);
    m_message->setWordWrap(true);
    m_result->setWordWrap(true);

    // Cases mode starts checked, so a first click on XML is refused until an older mode is picked.
    m_cases->setChecked(true);
    m_progress->hide();
    for (QPushButton *b : { m_make, m_export, m_xml })
        b->setAutoDefault(false);
    // The two buttons share one path and differ only in the xml flag.
    connect(m_make, &QPushButton::clicked, this, [this] { make(false); });
    connect(m_xml, &QPushButton::clicked, this, [this] { make(true); });
    connect(m_export, &QPushButton::clicked, this, &TFReeSFIn::exportData);
    resize(460, 400);
}

bool TFReeSFIn::readRequest(bool xml, NonResidentRequest &request)
{
    // When nothing is checked this falls through to Cases; the `chosen` test below catches that
    // case.
    request.mode = m_patientRegister->isChecked() ? RegisterMode::PatientRegister
        : m_invoice->isChecked()                  ? RegisterMode::Invoice
                                                  : RegisterMode::Cases;
    request.from = m_from->date();
    request.to = m_to->date();
    request.xml = xml;
    request.includeUnidentified = m_all->isChecked();
    // "XML" is a variant of the older modes only.
    const bool chosen = m_modes->checkedButton() && !(xml && request.mode == RegisterMode::Cases);
    if (chosen && nonResidentCanStart(request))
        return true;
    m_message->setText(missingConditionsMessage());
    (m_modes->checkedButton() ? m_modes->checkedButton() : m_patientRegister)->setFocus();
    return false;
}

void TFReeSFIn::make(bool xml)
{
    NonResidentRequest request;
    if (!readRequest(xml, request))
        return;
    m_message->clear();
    m_result->clear();
    const Config settings = config();
    m_runner->start<NonResidentOutcome>(
        settings,
        [settings, request, listingDir = QDir::currentPath()](TableSet &db, Feedback &feedback) {
            return makeNonResidentRegister(db, settings, request, listingDir, feedback);
        },
        [this](const NonResidentOutcome &outcome) {
            // The folder shown comes from the register path, or from the invoice path when the
            // register path is empty; only the directory part of the file is displayed.
            const QString written
                = outcome.registerPath.isEmpty() ? outcome.invoicePath : outcome.registerPath;
            m_result->setText(QStringLiteral("Записано в папку ")
                + QDir::toNativeSeparators(QFileInfo(written).absolutePath()));
            m_message->setText(outcome.message);
            openWorkbooks({ outcome.registerPath, outcome.invoicePath });
        });
}

void TFReeSFIn::exportData()
{
    // The export needs only a complete period; the mode buttons and the "all" flag play no part.
    const Period period { m_from->date(), m_to->date() };
    if (!period.isComplete()) {
        m_message->setText(missingConditionsMessage());
        m_from->setFocus();
        return;
    }
    m_message->clear();
    m_result->clear();
    // `config()` is read twice: once for the runner and once for the settings captured by the job.
    m_runner->start<NonResidentExportOutcome>(
        config(),
        [settings = config(), period](
            TableSet &db, Feedback &feedback) { return exportNonResidents(db, settings, period, feedback); },
        [this](const NonResidentExportOutcome &outcome) {
            m_message->setText(outcome.message);
            m_result->setText(outcome.result);
        });
}
