/*
 * Builds the window for repairing the links between coupons and their rows. One button relinks all
 * coupons. The other relinks lines by diagnosis, starting from a key typed in the field. Both jobs
 * run through the same JobRunner, and each writes the run's caption onto its own button.
 */
#include "service/ui/VostU.h"

#include "platform/TableSet.h"
#include "service/LinkRepair.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TFVost::TFVost(QWidget *parent)
    : OperationWindow(QStringLiteral("Восстановление"), parent)
    , m_repair(new QPushButton(QStringLiteral("Восстановить"), this))
    , m_second(new QPushButton(QStringLiteral("Восстановить 2"), this))
    , m_firstKey(new QLineEdit(QString::number(SecondRepairFirstKey), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_repair);
    auto *second = new QFormLayout;
    second->addRow(QStringLiteral("С услуги статталона"), m_firstKey);
    layout->addLayout(second);
    layout->addWidget(m_second);
    layout->addWidget(m_progress);
    m_progress->hide();
    // At most twelve digits can be typed, so any accepted text fits in a qint64. An empty field is
    // still possible and is caught when the key is read.
    m_firstKey->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,12}")), this));
    for (QPushButton *b : { m_repair, m_second })
        b->setAutoDefault(false);
    connect(m_repair, &QPushButton::clicked, this, &TFVost::repair);
    connect(m_second, &QPushButton::clicked, this, &TFVost::repairSecond);
    resize(320, 160);
}

void TFVost::repair()
{
    m_runner->start<RepairRun>(
        config(), [](TableSet &db, Feedback &feedback) { return relinkCoupons(db, feedback); },
        [this](const RepairRun &run) { m_repair->setText(run.caption); });
}

void TFVost::repairSecond()
{
    bool ok = false;
    // toLongLong fails on empty text. The user is then warned and put back in the field, and no
    // job starts.
    const qint64 firstKey = m_firstKey->text().toLongLong(&ok);
    if (!ok) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Задайте ключ статталона первой услуги"));
        m_firstKey->setFocus();
        return;
    }
    m_runner->start<RepairRun>(
        config(),
        [firstKey](
            TableSet &db, Feedback &feedback) { return relinkLinesByDiagnosis(db, firstKey, feedback); },
        [this](const RepairRun &run) { m_second->setText(run.caption); });
}
