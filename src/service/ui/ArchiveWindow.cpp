#include "service/ui/ArchiveWindow.h"

#include "widgets/Fields.h"
#include "db/ClinicDatabase.h"
#include "platform/Period.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

ArchiveWindow::ArchiveWindow(
    ArchiveDirection direction, const QString &caption, const QString &button, QWidget *parent)
    : OperationWindow(caption, parent)
    , m_direction(direction)
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_move(new QPushButton(button, this))
    , m_result(new QLabel(this))
{
    auto *grid = new QGridLayout(this);
    addPeriodRow(grid, 0, m_from, m_to);
    grid->addWidget(m_move, 1, 0, 1, 4);
    grid->addWidget(m_result, 2, 0, 1, 4);
    m_move->setAutoDefault(false);
    connect(m_move, &QPushButton::clicked, this, &ArchiveWindow::move);
}

void ArchiveWindow::move()
{
    if (!Period { m_from->date(), m_to->date() }.isComplete()) {
        m_result->setText(missingConditionsMessage());
        m_from->setFocus();
        return;
    }
    m_result->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    guarded([&] {
        auto db = ClinicDatabase::open(config());
        const ArchiveRun run = moveCoupons(*db, m_direction, m_from->date(), m_to->date());
        m_result->setText(run.label);
    });
    QApplication::restoreOverrideCursor();
}
