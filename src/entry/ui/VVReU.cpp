/*
 * Dialog for one preferential prescription: series, number and date. Only the date has a leave
 * rule, taken from the entry session, and its message shows in the label under the form. Save
 * accepts the dialog with no further check, and prescription() reads the fields trimmed.
 */
#include "entry/ui/VVReU.h"

#include "widgets/Fields.h"
#include "entry/CouponEntry.h"
#include "entry/ui/EntryPage.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

TFVVRe::TFVVRe(CouponEntry &entry, QWidget *parent)
    : OperationWindow(QStringLiteral("Ввод льготных рецептов"), parent)
    , m_entry(entry)
    , m_series(new LetterField(LetterField::LatinOnSameKey, this))
    , m_number(new LetterField(LetterField::LatinOnSameKey, this))
    , m_date(new DateField(this))
    , m_save(new QPushButton(QStringLiteral("Сохранить"), this))
    , m_message(EntryUi::messageLabel(this))
{
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Серия рецепта"), m_series);
    form->addRow(QStringLiteral("№ рецепта"), m_number);
    form->addRow(QStringLiteral("Дата выписки рецепта"), m_date);
    form->addRow(m_message);
    form->addRow(m_save);
    // Without auto-default, Enter in a field does not press Save and close the dialog.
    m_save->setAutoDefault(false);
    EntryUi::ruleOnLeave(
        m_date, [this](const QString &t) { return m_entry.leavePrescriptionDate(t); }, m_message);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
    resize(420, 180);
}

Prescription TFVVRe::prescription() const
{
    return { m_series->text().trimmed(), m_number->text().trimmed(), m_date->date() };
}
