/*
 * Window for the oncology cases of a period. One button checks the period, writes the list of
 * cases and opens it as a workbook; the other fills in the visit reasons from the list. Each press
 * opens the clinic database from the configuration and puts a summary in the message label.
 */
#include "entry/ui/VV_ONKOU.h"

#include "widgets/Fields.h"
#include "db/ClinicDatabase.h"
#include "entry/OncologyCases.h"
#include "platform/TableSet.h"
#include "widgets/OpenWorkbook.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFVV_ONKO::TFVV_ONKO(QWidget *parent)
    : OperationWindow(QStringLiteral("ОНКО-случаи для введенных статталонов"), parent)
    , m_from(new DateField(this))
    , m_to(new DateField(this))
    , m_list(new QPushButton(QStringLiteral("Выбрать случаи ОНКО-лечение"), this))
    , m_fill(new QPushButton(QStringLiteral("Заполнить повод обращения по случаям ОНКО-лечение"), this))
    , m_message(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    auto *period = new QGroupBox(QStringLiteral("За период"), this);
    auto *dates = new QHBoxLayout(period);
    dates->addWidget(m_from);
    dates->addWidget(new QLabel(QStringLiteral("по"), period));
    dates->addWidget(m_to);
    layout->addWidget(period);
    layout->addWidget(m_list);
    layout->addWidget(m_fill);
    layout->addWidget(m_message);
    m_message->setWordWrap(true);
    m_list->setAutoDefault(false);
    m_fill->setAutoDefault(false);
    connect(m_list, &QPushButton::clicked, this, &TFVV_ONKO::makeList);
    connect(m_fill, &QPushButton::clicked, this, &TFVV_ONKO::fillReasons);
    resize(460, 240);
}

void TFVV_ONKO::makeList()
{
    // An empty problem text means the period is usable; otherwise it is shown and the focus goes
    // back to the start date.
    const QString problem = oncologyPeriodProblem(m_from->date(), m_to->date());
    m_message->setText(problem);
    if (!problem.isEmpty()) {
        m_from->setFocus();
        return;
    }
    guarded([this] {
        // The database is opened anew on each press and released when db goes out of scope at the
        // end of the lambda.
        const auto db = ClinicDatabase::open(config());
        const OncologyList list = writeOncologyList(*db, config(), m_from->date(), m_to->date());
        m_message->setText(list.summary());
        openWorkbook(list.path);
    });
}

void TFVV_ONKO::fillReasons()
{
    // The label is cleared first, so an old summary does not remain if filling fails.
    m_message->clear();
    guarded([this] {
        const auto db = ClinicDatabase::open(config());
        m_message->setText(fillOncologyReasons(*db, config()).summary());
    });
}
