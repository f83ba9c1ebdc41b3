/*
 * Shows the coupon authors from the entry's directory, each list item carrying its user number,
 * and hands the chosen number together with the dental-mode box to CouponEntry::chooseUser. The
 * name label changes and userChosen is emitted only after the entry accepts the choice. A choice
 * is made by activating an item or by leaving the list or the dental box. The parent group stays
 * hidden until showParentFields() is called. Its fields are copied to and from the draft's parent
 * data by store() and load(). saveParent() stores them, has the entry save them, hides the group
 * and emits parentSaved.
 */
#include "entry/ui/VvStUserPage.h"

#include "entry/CouponEntry.h"
#include "widgets/Fields.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace EntryUi;

// The members are built in their header declaration order, so m_parent already exists when the
// parent fields are created as its children; hiding the group hides all of them.
UserPage::UserPage(CouponEntry &entry, QWidget *parent)
    : EntryPage(entry, false, parent)
    , m_users(new QListWidget(this))
    , m_dental(new QCheckBox(QStringLiteral("Ввод стоматологической помощи."), this))
    , m_userName(new QLabel(this))
    , m_parent(new QGroupBox(QStringLiteral("Родитель"), this))
    , m_fam(new LetterField(LetterField::CapitaliseOnLeave, m_parent))
    , m_im(new LetterField(LetterField::CapitaliseOnLeave, m_parent))
    , m_ot(new LetterField(LetterField::CapitaliseOnLeave, m_parent))
    , m_birth(new DateField(m_parent))
    , m_policySeries(new LetterField(LetterField::UpperRussian32, m_parent))
    , m_policyNumber(new QLineEdit(m_parent))
    , m_address(new QLineEdit(m_parent))
    , m_passportSeries(new QLineEdit(m_parent))
    , m_passportNumber(new QLineEdit(m_parent))
    , m_saveParent(new QPushButton(QStringLiteral("Сохранить данные о родителе"), m_parent))
{
    QVBoxLayout *layout = pageLayout();
    layout->addWidget(
        new QLabel(QStringLiteral("Выбери пользователя ( автора ввода статталонов), нажми ввод"), this));
    layout->addWidget(m_users);
    layout->addWidget(m_userName);
    layout->addWidget(m_dental);
    layout->addWidget(m_parent);
    layout->addStretch(1); // the fields stay together at the top of the page
    m_users->setMaximumHeight(160);
    // Each item keeps its user number under Qt::UserRole, which chooseUser reads back; the shown
    // text is only the name.
    for (const EntryUser &u : entry.directory().users()) {
        auto *item = new QListWidgetItem(u.name, m_users);
        item->setData(Qt::UserRole, u.number);
    }
    // With a preselected row, leaving the list without moving still has a current item to choose;
    // an empty directory leaves none, and chooseUser then does nothing.
    if (m_users->count() > 0)
        m_users->setCurrentRow(0);
    // Activation passes true, so even the user already in the draft is sent to the entry again and
    // the label is refreshed.
    connect(m_users, &QListWidget::activated, this, [this] { chooseUser(true); });
    // Passing through the list on the way to the parent fields changes nothing;
    // going between the list and the dental-mode box does not choose yet.
    onLeave(m_users, [this] {
        if (QApplication::focusWidget() != m_dental)
            chooseUser(false);
    });
    onLeave(m_dental, [this] {
        if (QApplication::focusWidget() != m_users)
            chooseUser(false);
    });
    buildParentFields();
}

void UserPage::buildParentFields()
{
    QFormLayout *form = addForm(m_parent);
    form->addRow(QStringLiteral("Фамилия"), m_fam);
    form->addRow(QStringLiteral("Имя"), m_im);
    form->addRow(QStringLiteral("Отчество"), m_ot);
    form->addRow(QStringLiteral("Дата рождения"), m_birth);
    form->addRow(QStringLiteral("Серия"), m_policySeries);
    form->addRow(QStringLiteral("№ полиса"), m_policyNumber);
    form->addRow(QStringLiteral("Адрес регистрации матери"), m_address);
    form->addRow(QStringLiteral("Серия"), m_passportSeries);
    form->addRow(QStringLiteral("№ паспорта"), m_passportNumber);
    form->addRow(m_saveParent);
    // The empty rule replaces the month-to-year rule that the service dialog passes to its own
    // date field.
    m_birth->setYearRule({});
    // Without auto-default, the button does not become a default button that Enter in a parent
    // field would press.
    m_saveParent->setAutoDefault(false);
    m_parent->hide();
    // Leaving either number field checks the policy series and number together.
    checkOnLeave(m_policyNumber, [this] { return leaveParentPolicy(); });
    checkOnLeave(m_passportNumber, [this] { return leaveParentPolicy(); });
    connect(m_saveParent, &QPushButton::clicked, this, &UserPage::saveParent);
}

// With always false, the current item is skipped when its number already equals the draft's
// userNumber, so leaving the list again sends nothing. On rejection, the warning is shown later
// and the label keeps the previous user.
void UserPage::chooseUser(bool always)
{
    QListWidgetItem *item = m_users->currentItem();
    if (!item)
        return;
    const int number = item->data(Qt::UserRole).toInt();
    if (!always && number == entry().draft().userNumber)
        return;
    const FieldCheck check = entry().chooseUser(number, m_dental->isChecked());
    if (!check.accepted()) {
        warnLater(this, check.message);
        return;
    }
    m_userName->setText(item->text());
    Q_EMIT userChosen();
}

// Always returns true, so leaving the field is never refused. A rejected pair moves the focus to
// the series. An accepted pair is shown again as the draft now holds it after the entry's check.
bool UserPage::leaveParentPolicy()
{
    const FieldCheck check = entry().leaveParentPolicy(m_policySeries->text(), m_policyNumber->text());
    if (!check.accepted()) {
        warnLater(this, check.message);
        focusLater(m_policySeries);
        return true; // the focus goes to the series, not back to this field
    }
    m_policySeries->setText(entry().draft().parent.policySeries);
    m_policyNumber->setText(entry().draft().parent.policyNumber);
    return true;
}

// store() must come first: the entry saves from the draft, not from the widgets.
void UserPage::saveParent()
{
    store(entry().draft());
    entry().saveParent();
    m_parent->hide();
    Q_EMIT parentSaved();
}

void UserPage::showParentFields()
{
    m_parent->show();
}

void UserPage::hideDentalMode()
{
    m_dental->hide();
}

// The group is only ever hidden here, never shown. When the draft has a saved parent or a surname,
// the group keeps whatever visibility it had.
void UserPage::load(const CouponDraft &draft)
{
    const ParentData &p = draft.parent;
    m_fam->setText(p.fam);
    m_im->setText(p.im);
    m_ot->setText(p.ot);
    m_birth->setDate(p.birth);
    m_policySeries->setText(p.policySeries);
    m_policyNumber->setText(p.policyNumber);
    m_address->setText(p.address);
    m_passportSeries->setText(p.passportSeries);
    m_passportNumber->setText(p.passportNumber);
    if (!draft.parentSaved && p.fam.isEmpty())
        m_parent->hide();
}

// Only the passport series and number are trimmed; the other values are copied as typed.
void UserPage::store(CouponDraft &draft) const
{
    ParentData &p = draft.parent;
    p.fam = m_fam->text();
    p.im = m_im->text();
    p.ot = m_ot->text();
    p.birth = m_birth->date();
    p.policySeries = m_policySeries->text();
    p.policyNumber = m_policyNumber->text();
    p.address = m_address->text();
    p.passportSeries = m_passportSeries->text().trimmed();
    p.passportNumber = m_passportNumber->text().trimmed();
}
