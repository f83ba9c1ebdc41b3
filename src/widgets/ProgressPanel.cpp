/*
 * Lays out the phase label above a row holding the bar and the cancel button. showFeedback updates
 * the bar and emits phaseShown only when the phase text changes. setRunning enables the button,
 * and a click disables it before emitting cancelRequested, so each enabling yields at most one
 * request.
 */
#include "widgets/ProgressPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ProgressPanel::ProgressPanel(QWidget *parent)
    : QWidget(parent)
    , m_phase(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_cancel(new QPushButton(QStringLiteral("Прервать"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_phase);
    auto *row = new QHBoxLayout;
    row->addWidget(m_bar, 1);
    row->addWidget(m_cancel);
    layout->addLayout(row);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    // Not auto-default, so Enter in the dialog does not press Прервать.
    m_cancel->setAutoDefault(false);
    m_cancel->setEnabled(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_cancel->setEnabled(false);
        Q_EMIT cancelRequested();
    });
}

void ProgressPanel::showFeedback(int percent, const QString &phase)
{
    m_bar->setValue(percent);
    // Equal text, including a repeated empty phase, emits nothing.
    if (phase != m_phase->text()) {
        m_phase->setText(phase);
        Q_EMIT phaseShown(phase);
    }
}

void ProgressPanel::setRunning(bool running)
{
    m_cancel->setEnabled(running);
}
