/*
 * The OMS error-check window: the period, the nurses' checkbox and one button per OmsCheck, each
 * calling run with its own check. run builds an OmsCheckRequest and stops with a message when the
 * check needs a period that is incomplete. Otherwise it runs runOmsCheck on the database, opened
 * on first use, retitles the clicked button and opens the workbook if one was written.
 */
#include "checks/ui/PrOshU.h"

#include "widgets/Fields.h"
#include "db/ClinicDatabase.h"
#include "platform/TableSet.h"
#include "widgets/OpenWorkbook.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TFPrOsh::TFPrOsh(QWidget *parent)
    : OperationWindow(QStringLiteral("Проверка на ошибки ОМС"), parent)
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_nurses(new QCheckBox(QStringLiteral("с проверкой м/сестер"), this))
    , m_message(new QLabel(this))
{
    auto *grid = new QGridLayout(this);
    addPeriodRow(grid, 0, m_from, m_to);
    grid->addWidget(m_nurses, 1, 0, 1, 4);
    int row = 2;
    // The buttons take grid rows 2 to 6 in this order, which leaves row 7 for the message.
    // m_buttons lets run find the clicked button again.
    for (OmsCheck check : { OmsCheck::Coupons, OmsCheck::PolicySeries, OmsCheck::ArchiveDoubles,
             OmsCheck::NonResidents, OmsCheck::Veterans }) {
        auto *button = new QPushButton(checkButtonCaption(check), this);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, check] { run(check); });
        m_buttons.insert(check, button);
        grid->addWidget(button, row++, 0, 1, 4);
    }
    grid->addWidget(m_message, row, 0, 1, 4);
    resize(480, 300);
}

TFPrOsh::~TFPrOsh() = default;

TableSet &TFPrOsh::database()
{
    // The database opens on the first call and stays in m_db for the window's lifetime.
    if (!m_db)
        m_db = ClinicDatabase::open(config());
    return *m_db;
}

void TFPrOsh::run(OmsCheck check)
{
    OmsCheckRequest request;
    request.check = check;
    request.from = m_from->date();
    request.to = m_to->date();
    // The checkbox applies only to Coupons; the other buttons always send false.
    request.nurses = check == OmsCheck::Coupons && m_nurses->isChecked();
    request.listingDir = QDir::currentPath();
    // Only Coupons and PolicySeries are stopped here. The other checks run with whatever dates are
    // set, even empty ones.
    if (needsPeriod(check) && !request.period().isComplete()) {
        m_message->setText(missingConditionsMessage());
        m_from->setFocus();
        return;
    }
    m_message->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    guarded([&] {
        const OmsCheckOutcome outcome = runOmsCheck(database(), config(), request);
        m_buttons.value(check)->setText(outcome.caption);
        // Only Coupons fills workbookPath, so the other checks just retitle their button.
        if (!outcome.workbookPath.isEmpty())
            openWorkbook(outcome.workbookPath);
    });
    QApplication::restoreOverrideCursor();
}
