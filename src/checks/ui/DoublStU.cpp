/*
 * A window with one button that starts the double-coupon search through JobRunner, whose progress
 * appears in the panel. Each start hides the result label. When the job reports its outcome, the
 * button takes the outcome's caption and the label shows its text.
 */
#include "checks/ui/DoublStU.h"

#include "checks/DoubleCoupons.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFDoublSt::TFDoublSt(QWidget *parent)
    : OperationWindow(QStringLiteral("Проверка двойных статталонов"), parent)
    , m_button(new QPushButton(QStringLiteral("Запустить проверку"), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
    , m_result(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    m_button->setAutoDefault(false);
    connect(m_button, &QPushButton::clicked, this, &TFDoublSt::run);
    layout->addWidget(m_button);
    layout->addWidget(m_progress);
    m_result->hide();
    layout->addWidget(m_result);
    resize(420, 120);
}

void TFDoublSt::run()
{
    m_result->hide();
    // The current directory is read when the button is clicked and captured by value, so the job
    // writes its listing there.
    m_runner->start<DoubleCouponsOutcome>(
        config(),
        [listingDir = QDir::currentPath()](
            TableSet &db, Feedback &feedback) { return findDoubleCoupons(db, listingDir, feedback); },
        [this](const DoubleCouponsOutcome &outcome) {
            m_button->setText(outcome.caption);
            m_result->setText(outcome.label);
            m_result->show();
        });
}
