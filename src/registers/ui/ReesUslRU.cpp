/*
 * Builds the window for listings of paid, voluntary-insurance and other services, and runs one
 * listing job per press of the button. The constructor lays out the period fields, two choice
 * groups, a hidden message and a hidden progress panel. make gathers the choices into a
 * PaidListingRequest. If the request is not complete it shows the message and stops; otherwise
 * m_runner starts a job that calls writePaidListing. When that job returns a path, the workbook at
 * that path is opened. Both groups start with nothing chosen, so the operator has to pick each
 * one.
 */
#include "registers/ui/ReesUslRU.h"

#include "platform/Feedback.h"
#include "registers/PaidListings.h"
#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/OpenWorkbook.h"
#include "widgets/ProgressPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TFReesUslR::TFReesUslR(QWidget *parent)
    : OperationWindow(QStringLiteral("Реестр оказанных услуг и посещений кроме ОМС и бюджета"), parent)
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_payments(new ChoiceGroup(QStringLiteral("Вид оплаты"),
          { QStringLiteral("Платные "), QStringLiteral("ДМС"), QStringLiteral("Другие") }, this))
    , m_listings(new ChoiceGroup(QStringLiteral("Сделайте свой выбор"),
          { QStringLiteral("По врачам"), QStringLiteral("По больным"), QStringLiteral("По организациям") },
          this))
    , m_make(new QPushButton(QStringLiteral("Сформировать"), this))
    , m_message(new QLabel(paidMissingConditionsMessage(), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *grid = new QGridLayout(this);
    addPeriodRow(grid, 0, m_from, m_to);
    grid->addWidget(m_payments, 1, 0, 1, 2);
    grid->addWidget(m_listings, 1, 2, 1, 2);
    grid->addWidget(m_message, 2, 0, 1, 4);
    grid->addWidget(m_make, 3, 0, 1, 4);
    grid->addWidget(m_progress, 4, 0, 1, 4);
    grid->setRowStretch(5, 1);
    // Index -1 leaves both groups without a choice, so make sees no payment and listing -1 until
    // the operator picks them.
    m_payments->setCurrentIndex(-1);
    m_listings->setCurrentIndex(-1);
    // The message appears only after an incomplete request, and the progress panel is left hidden
    // here.
    m_message->hide();
    m_progress->hide();
    m_make->setAutoDefault(false);
    connect(m_make, &QPushButton::clicked, this, &TFReesUslR::make);
    resize(520, 320);
}

TFReesUslR::~TFReesUslR() = default;

void TFReesUslR::make()
{
    PaidListingRequest request;
    request.from = m_from->date();
    request.to = m_to->date();
    // The payment code is the position plus 3: "Платные " gives "3", "ДМС" "4" and "Другие" "5".
    // With no choice, payment stays unset and complete() judges the request.
    if (m_payments->currentIndex() >= 0)
        request.payment = QString::number(3 + m_payments->currentIndex());
    // This is -1 when no listing is chosen; the index is passed as it stands.
    request.listing = m_listings->currentIndex();
    if (!request.complete()) {
        m_message->show();
        m_payments->setFocus();
        return;
    }
    m_message->hide();
    // The settings are read once, so the employer name and the job both use the same ini path and
    // start folder.
    const Config settings = config();
    request.employerName = paidEmployerName(settings.iniPath());
    // The request is captured by value, so changing the fields while the job runs does not change
    // the listing being written.
    m_runner->start<QString>(
        settings,
        [request, startDir = settings.startDir()](TableSet &db, Feedback &feedback) {
            const QString path = writePaidListing(db, startDir, request, feedback);
            feedback.setProgress(100);
            return path;
        },
        [this](const QString &path) {
            m_make->setFocus();
            openWorkbook(path);
        });
}
