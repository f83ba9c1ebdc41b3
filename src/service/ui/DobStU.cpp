/*
 * Builds the window that merges coupon sets from other machines. Two buttons start the same merge
 * through the JobRunner: one for the exchange folder, and one for a health centre that is hidden
 * here. When a run ends, its label appears in the result line under the progress panel.
 */
#include "service/ui/DobStU.h"

#include "platform/TableSet.h"
#include "service/CouponMerge.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFDobSt::TFDobSt(QWidget *parent)
    : OperationWindow(QStringLiteral("Пополнение статалонов с других ПК"), parent)
    , m_merge(new QPushButton(QStringLiteral("Добавление статалонов"), this))
    , m_healthCentre(new QPushButton(QStringLiteral("Добавление из центров здоровья"), this))
    , m_result(new QLabel(this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_merge);
    layout->addWidget(m_healthCentre);
    layout->addWidget(m_progress);
    layout->addWidget(m_result);
    m_progress->hide();
    // The health-centre button is created and wired like the other one but hidden, so only the
    // exchange-folder merge is offered.
    m_healthCentre->hide();
    for (QPushButton *b : { m_merge, m_healthCentre })
        b->setAutoDefault(false);
    connect(m_merge, &QPushButton::clicked, this, [this] { merge(false); });
    connect(m_healthCentre, &QPushButton::clicked, this, [this] { merge(true); });
    resize(340, 140);
}

void TFDobSt::merge(bool healthCentre)
{
    // The old result is cleared first so it does not stay on screen while the new run works.
    m_result->clear();
    // The config is taken once and captured by value, so the job does not reach back into the
    // window for it.
    const Config config = this->config();
    m_runner->start<MergeRun>(
        config,
        [config, healthCentre](TableSet &db, Feedback &feedback) {
            return healthCentre ? mergeHealthCentre(db, config, feedback)
                                : mergeCoupons(db, config, feedback);
        },
        [this](const MergeRun &run) { m_result->setText(run.label); });
}
