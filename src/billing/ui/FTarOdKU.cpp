/*
 * A window for the single-channel tariff: a period, an amount and three buttons that collect
 * rasch_odn rows, compute and optionally save the unit tariff, and list the rows in a workbook.
 * Each button hands m_runner a first callback, given the database and feedback, and a second one,
 * given its result, which updates the message label. The values the jobs need are read from the
 * widgets when the button is pressed and captured by value. Collect and compute require a complete
 * period, and the amount field refuses to lose focus while its text is not an amount.
 */
#include "billing/ui/FTarOdKU.h"

#include "billing/ClinicData.h"
#include "billing/SingleChannelTariff.h"
#include "widgets/Fields.h"
#include "widgets/JobRunner.h"
#include "widgets/OpenWorkbook.h"
#include "widgets/ProgressPanel.h"

#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// What the compute job hands back to the window: the period's sums and the clinic's OGRN, which
// saving the tariff needs.
struct ComputeInput
{
    SingleChannelSums sums;
    QString ogrn;
};

} // namespace

TFFTarOdK::TFFTarOdK(QWidget *parent)
    : OperationWindow(
        QStringLiteral("Формирование данных для  тарифа по одноканальному финанасированию"), parent)
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_collect(new QPushButton(QStringLiteral("Сформировать"), this))
    , m_compute(new QPushButton(QStringLiteral("Рассчитать тариф"), this))
    , m_list(new QPushButton(QStringLiteral("Вывести в EXCEL"), this))
    , m_amount(new QLineEdit(this))
    , m_message(new QLabel(this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *grid = new QGridLayout(this);
    addPeriodRow(grid, 0, m_from, m_to);
    auto *amountLabel = new QLabel(QStringLiteral("Введите сумму по одноканальному"), this);
    amountLabel->setBuddy(m_amount);
    grid->addWidget(amountLabel, 1, 0, 1, 2);
    grid->addWidget(m_amount, 1, 2, 1, 2);
    int column = 0;
    for (QPushButton *button : { m_collect, m_compute, m_list }) {
        // Turning off auto-default keeps Enter in a field from pressing one of these buttons.
        button->setAutoDefault(false);
        // Collect spans two columns and the others one each, so they take columns 0–1, 2 and 3
        // under the amount row.
        grid->addWidget(button, 2, column, 1, column == 0 ? 2 : 1);
        column += column == 0 ? 2 : 1;
    }
    m_message->setWordWrap(true);
    grid->addWidget(m_message, 3, 0, 1, 4);
    grid->addWidget(m_progress, 4, 0, 1, 4);
    m_progress->hide();
    const QList<QWidget *> order { m_from, m_to, m_amount, m_collect, m_compute, m_list };
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    m_amount->installEventFilter(this);
    connect(m_collect, &QPushButton::clicked, this, &TFFTarOdK::collect);
    connect(m_compute, &QPushButton::clicked, this, &TFFTarOdK::compute);
    connect(m_list, &QPushButton::clicked, this, &TFFTarOdK::list);
    resize(520, 200);
}

// Leaving the amount with anything but digits and one separator keeps the focus there.
bool TFFTarOdK::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_amount && event->type() == QEvent::FocusOut && !isAmountText(m_amount->text()))
        QTimer::singleShot(0, m_amount, [amount = m_amount] { amount->setFocus(); });
    return OperationWindow::eventFilter(watched, event);
}

bool TFFTarOdK::periodGiven()
{
    if (Period { m_from->date(), m_to->date() }.isComplete())
        return true;
    m_message->setText(missingConditionsMessage());
    m_from->setFocus();
    return false;
}

void TFFTarOdK::collect()
{
    if (!periodGiven())
        return;
    m_message->clear();
    m_runner->start<SingleChannelCollectRun>(
        config(),
        [dbDir = config().dbDir(), listingDir = QDir::currentPath(),
            period = Period { m_from->date(), m_to->date() }](TableSet &db, Feedback &feedback) {
            return collectSingleChannel(db, dbDir, listingDir, period, feedback);
        },
        [this](const SingleChannelCollectRun &run) { m_message->setText(singleChannelCollectSummary(run)); });
}

void TFFTarOdK::compute()
{
    if (!periodGiven())
        return;
    // Empty text counts as 0; a text that is no amount returns focus to the field and starts no
    // job.
    const std::optional<Money> amount = amountOf(m_amount->text());
    if (!amount) {
        m_amount->setFocus();
        return;
    }
    m_message->clear();
    // The period is captured once, so the sums and the saved tariff refer to the same dates even
    // if the fields change while the job runs.
    const Period period { m_from->date(), m_to->date() };
    m_runner->start<ComputeInput>(
        config(),
        [period](TableSet &db, Feedback &) {
            return ComputeInput { singleChannelSums(db, period), ClinicData::load(db).ogrn };
        },
        [this, period, amount = *amount](const ComputeInput &input) {
            // For example, an amount of 1000.00 with 100 visits and 100 labour units is divided by
            // 2×100+100 = 300, giving 3.33 per unit.
            const std::optional<Money> unit = unitTariff(amount, input.sums);
            if (!unit) {
                QMessageBox::information(this, windowTitle(), noVisitsMessage());
                return;
            }
            QMessageBox::information(this, windowTitle(), singleChannelMessage(input.sums, *unit));
            // Nothing is written unless the user answers Ok.
            if (QMessageBox::question(
                    this, windowTitle(), saveTariffQuestion(*unit), QMessageBox::Ok | QMessageBox::No)
                != QMessageBox::Ok)
                return;
            guarded([&] {
                const QStringList paths = saveSingleChannelTariff(
                    config().dbDir(), config().startDir(), input.ogrn, period, input.sums, *unit);
                m_message->setText(paths.join(QLatin1Char('\n')));
            });
        });
}

void TFFTarOdK::list()
{
    // Listing needs no period, because the workbook holds every rasch_odn row.
    m_message->clear();
    m_runner->start<QString>(
        config(),
        [startDir = config().startDir()](
            TableSet &db, Feedback &feedback) { return writeSingleChannelWorkbook(db, startDir, feedback); },
        [this](const QString &path) {
            m_message->setText(path);
            openWorkbook(path);
        });
}
