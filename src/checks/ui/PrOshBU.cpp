/*
 * A window for checking one payment group: the period, one button and a message line. run builds
 * the request and refuses an incomplete period by showing the message and focusing the start date.
 * Otherwise it opens the database on first use, keeps it for later runs, runs the check under a
 * wait cursor and puts the outcome's caption on the button.
 */
#include "checks/ui/PrOshBU.h"

#include "widgets/Fields.h"
#include "checks/OmsCheck.h"
#include "db/ClinicDatabase.h"
#include "platform/TableSet.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

PaymentCheckWindow::PaymentCheckWindow(PaymentCheck check, QWidget *parent)
    : OperationWindow(paymentCheckCaption(check), parent)
    , m_check(check)
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_button(new QPushButton(QStringLiteral("Проверить"), this))
    , m_message(new QLabel(this))
{
    auto *grid = new QGridLayout(this);
    addPeriodRow(grid, 0, m_from, m_to);
    m_button->setAutoDefault(false);
    connect(m_button, &QPushButton::clicked, this, &PaymentCheckWindow::run);
    grid->addWidget(m_button, 1, 0, 1, 4);
    grid->addWidget(m_message, 2, 0, 1, 4);
    resize(420, 140);
}

PaymentCheckWindow::~PaymentCheckWindow() = default;

void PaymentCheckWindow::run()
{
    PaymentCheckRequest request;
    request.check = m_check;
    request.from = m_from->date();
    request.to = m_to->date();
    request.listingDir = QDir::currentPath();
    // Unlike the OMS window, every payment check needs both dates.
    if (!request.period().isComplete()) {
        m_message->setText(missingConditionsMessage());
        m_from->setFocus();
        return;
    }
    m_message->clear();
    // The wait cursor is restored after guarded returns, around the database opening as well as
    // the check.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    guarded([&] {
        // The database is opened on the first run that gets past the period test and reused by
        // later runs through m_db.
        if (!m_db)
            m_db = ClinicDatabase::open(config());
        m_button->setText(runPaymentCheck(*m_db, request).caption);
    });
    QApplication::restoreOverrideCursor();
}
