#include "checks/ui/DoublStU.h"

#include "checks/DoubleCoupons.h"
#include "db/ClinicDatabase.h"
#include "platform/TableSet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// How often the walk lets the window paint and take clicks.
constexpr qint64 repaintMs = 50;

} // namespace

TFDoublSt::TFDoublSt(QWidget *parent)
    : OperationWindow(QStringLiteral("Проверка двойных статталонов"), parent)
    , m_button(new QPushButton(QStringLiteral("Запустить проверку"), this))
    , m_progress(new QProgressBar(this))
    , m_result(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    m_button->setAutoDefault(false);
    connect(m_button, &QPushButton::clicked, this, &TFDoublSt::run);
    layout->addWidget(m_button);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    m_result->hide();
    layout->addWidget(m_result);
    resize(420, 120);
}

void TFDoublSt::run()
{
    m_result->hide();
    m_button->setEnabled(false);
    QElapsedTimer sincePaint;
    sincePaint.start();
    guarded([&] {
        auto db = ClinicDatabase::open(config());
        const DoubleCouponsOutcome outcome
            = findDoubleCoupons(*db, QDir::currentPath(), [&](qint64 done, qint64 total) {
                  if (done > 0 && done < total && sincePaint.elapsed() < repaintMs)
                      return;
                  showProgress(done, total);
                  sincePaint.restart();
              });
        m_button->setText(outcome.caption);
        m_result->setText(outcome.label);
        m_result->show();
    });
    m_button->setEnabled(true);
}

void TFDoublSt::showProgress(qint64 done, qint64 total)
{
    m_progress->setMaximum(int(std::max<qint64>(total, 1)));
    m_progress->setValue(int(done));
    QApplication::processEvents();
}
