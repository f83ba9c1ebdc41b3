/*
 * Window for deleting RMIS-imported coupons. Three exclusive radio items choose an insurer or the
 * non-residents, and none checked means all. remove asks for confirmation with
 * RmisRemoval::message, then runs RmisRemoval::remove through the JobRunner and writes the
 * returned count onto the button itself.
 */
#include "rmis/ui/Udl_XMLU.h"

#include "platform/TableSet.h"
#include "widgets/JobRunner.h"
#include "widgets/ProgressPanel.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFUdl_XML::TFUdl_XML(QWidget *parent)
    : OperationWindow(QStringLiteral("Удаление добавлений из ЕРМИСа"), parent)
    , m_insurers(new QButtonGroup(this))
    , m_remove(new QPushButton(QStringLiteral("Удалить"), this))
    , m_progress(new ProgressPanel(this))
    , m_runner(new JobRunner(this, m_progress))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Удаляет все статталоны, "), this));
    layout->addWidget(new QLabel(QStringLiteral("у которых в просмотре в колонке ЕРМИС стоят цифры"), this));
    auto *group = new QGroupBox(QStringLiteral("Страховая"), this);
    auto *items = new QVBoxLayout(group);
    const QStringList names { QStringLiteral("2778"), QStringLiteral("2779"), QStringLiteral("Иногородние") };
    for (int i = 0; i < names.size(); ++i) {
        auto *item = new QRadioButton(names[i], group);
        // Button ids equal the list index, which choice() maps back: 0 to 2778, 1 to 2779 and 2 to
        // non-residents.
        m_insurers->addButton(item, i);
        items->addWidget(item);
    }
    layout->addWidget(group);
    layout->addWidget(m_remove);
    layout->addWidget(m_progress);
    m_progress->hide();
    m_remove->setAutoDefault(false);
    connect(m_remove, &QPushButton::clicked, this, &TFUdl_XML::remove);
    resize(360, 220);
}

QRadioButton *TFUdl_XML::insurerItem(int index) const
{
    return qobject_cast<QRadioButton *>(m_insurers->button(index));
}

RmisRemoval::Choice TFUdl_XML::choice() const
{
    switch (m_insurers->checkedId()) {
    case 0:
        return RmisRemoval::Choice::Insurer2778;
    case 1:
        return RmisRemoval::Choice::Insurer2779;
    case 2:
        return RmisRemoval::Choice::NonResidents;
    // checkedId is -1 while no item is checked, which selects the coupons of every insurer.
    default:
        return RmisRemoval::Choice::All;
    }
}

void TFUdl_XML::remove()
{
    // The choice is read once and captured by value, so later clicks on the items do not change
    // the running job.
    const RmisRemoval::Choice chosen = choice();
    const auto answer = QMessageBox::information(this, windowTitle(), RmisRemoval::message(chosen),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    m_progress->show();
    m_runner->start<int>(
        config(),
        [chosen](TableSet &db, Feedback &feedback) { return RmisRemoval::remove(db, chosen, feedback); },
        [this](const int &removed) { m_remove->setText(QString::number(removed)); });
}
