/*
 * Builds the patient and visit form of the coupon in three columns: policy and person; address
 * with codes; and payment, purpose, disability and insurer. The constructor fills the lookup lists
 * from the entry's directory and from coded-value tables, sets the tab order and wires the field
 * rules. load copies a CouponDraft into the widgets while their signals are blocked, so no rule
 * fires on loaded values. store reads the widgets back, turning lookup selections into codes and
 * choice indexes into coded values. fieldsInOrder is the single list used for both the tab order
 * and the blocked widgets.
 */
#include "entry/ui/VvStPatientPage.h"

#include "db/CodedValues.h"
#include "entry/CouponEntry.h"
#include "widgets/Fields.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace EntryUi;

namespace {

// Stacks widgets vertically with no margins; the trailing stretch keeps them at the top when the
// column is taller than its contents.
QWidget *column(QWidget *parent, const QList<QWidget *> &parts)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : parts)
        layout->addWidget(w);
    layout->addStretch(1);
    return box;
}

// A compact form with zero margins, 3-pixel row spacing and right-aligned labels, shared by every
// section below.
QFormLayout *formOn(QWidget *box)
{
    auto *form = new QFormLayout(box);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(3);
    form->setLabelAlignment(Qt::AlignRight);
    return form;
}

QString selected(const LookupCombo *list)
{
    // Returns the code of the current entry rather than its display text.
    return list->currentCode();
}

} // namespace

PatientPage::PatientPage(CouponEntry &entry, QWidget *parent)
    : EntryPage(entry, false, parent)
    , m_series(new LetterField(LetterField::UpperRussian32, this))
    , m_number(new QLineEdit(this))
    , m_policyMessage(messageLabel(this))
    , m_snils(new QLineEdit(this))
    , m_card(new QLineEdit(this))
    , m_districtNumber(new LookupCombo(this))
    , m_fam(new LetterField(LetterField::CapitaliseOnLeave, this))
    , m_im(new LetterField(LetterField::CapitaliseOnLeave, this))
    , m_ot(new LetterField(LetterField::CapitaliseOnLeave, this))
    , m_sex(new QLineEdit(this))
    , m_birth(new DateField(this))
    , m_area(new QLineEdit(this))
    , m_city(new QLineEdit(this))
    , m_street(new QLineEdit(this))
    , m_house(new QLineEdit(this))
    , m_block(new QLineEdit(this))
    , m_flat(new QLineEdit(this))
    , m_townOrVillage(new QLineEdit(this))
    , m_staff(new LookupCombo(this))
    , m_visitResult(new LookupCombo(this))
    , m_outcome(new LookupCombo(this))
    , m_payment(new ChoiceGroup(QStringLiteral("Вид оплаты"),
          { QStringLiteral("ОМС"), QStringLiteral("Бюджет"), QStringLiteral("Платные услуги"),
              QStringLiteral("ДМС"), QStringLiteral("Другое") },
          this, 2))
    , m_workPlaceCaption(new QLabel(QStringLiteral("Место работы"), this))
    , m_workPlace(new LookupCombo(this))
    , m_place(new ChoiceGroup(QStringLiteral("Место обслуживания"),
          { QStringLiteral("Поликлиника"), QStringLiteral("На дому"), QStringLiteral("в т.ч. актив") }, this,
          3))
    , m_purpose(new ChoiceGroup(
          QStringLiteral("Цель посещения"),
          [] {
              // The purpose options come from the coded values of "stat.Cel_p" in the order they
              // are returned; choiceIndex and choiceCode map between that order and the draft's
              // codes.
              QStringList texts;
              for (const CodedValue &v : CodedValues::of(QStringLiteral("stat.Cel_p")))
                  texts << v.text;
              return texts;
          }(),
          this, 2))
    , m_visitDate(new DateField(this))
    , m_fillingDate(new DateField(this))
    , m_consent(new ChoiceGroup(QStringLiteral("Согласие пациента на обработку данных"),
          { QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Нет данных") }, this, 3))
    , m_benefit(new QLineEdit(this))
    , m_benefitName(new QLabel(this))
    , m_social(new LookupCombo(this))
    , m_socialCodeCaption(new QLabel(QStringLiteral("Код"), this))
    , m_socialCode(new QLineEdit(this))
    , m_veteran(new QCheckBox(QStringLiteral("Участник ВОВ"), this))
    , m_disability(new LookupCombo(this))
    , m_disabilityChange(new ChoiceGroup(QStringLiteral("Инвалидность"),
          { QStringLiteral("Установлена вперв. "), QStringLiteral("Снята"),
              QStringLiteral("Напрвлен на МСЭ") },
          this, 3))
    , m_insurerKind(new ChoiceGroup(QStringLiteral("Страховая компания"),
          { QStringLiteral("Местное население"), QStringLiteral("Иногородние") }, this, 2))
    , m_territory(new LookupCombo(this))
    , m_insurer(new LookupCombo(this))
    , m_documentCase(new LookupCombo(this))
    , m_insurerMessage(messageLabel(this))
{
    // Stretch factors 3:4:4 make the first column narrower than the other two.
    auto *columns = new QHBoxLayout;
    pageLayout()->addLayout(columns);
    columns->addWidget(buildPolicyAndPerson(), 3);
    columns->addWidget(column(this, { buildAddress(), buildCodes() }), 4);
    columns->addWidget(column(this, { buildPaymentAndPurpose(), buildDisability(), buildInsurer() }), 4);

    const QList<QWidget *> order = fieldsInOrder();
    // Chains each widget to the next in fieldsInOrder: the 36 widgets there take 35 setTabOrder
    // calls.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    for (DateField *date : { m_birth, m_visitDate, m_fillingDate })
        date->setYearRule({});
    // Only these six lists are marked as allowed to stay empty; the territory, insurer,
    // document-case and work-place lists are not.
    for (LookupCombo *list : { m_districtNumber, m_staff, m_visitResult, m_outcome, m_social, m_disability })
        list->setMayBeEmpty(true);
    m_disabilityChange->setMayBeEmpty(true);
    // Three characters is also the length at which load looks up the benefit name.
    m_benefit->setMaxLength(3);
    // The veteran box is never editable here; load sets it from the draft and store reads it back.
    m_veteran->setEnabled(false);
    m_veteran->hide();
    // The social code shows only for social status "6", which load decides; the work place stays
    // hidden, and resetChoices hides it again.
    m_socialCodeCaption->hide();
    m_socialCode->hide();
    m_workPlaceCaption->hide();
    m_workPlace->hide();

    connectPolicyRules();
    connectPersonRules();
    connectCodeRules();
    connectInsurerRules();
    // runGuarded is given the page itself here instead of window(), as the page is still being
    // built.
    runGuarded(this, [this] { fillLists(); });
}

QWidget *PatientPage::buildPolicyAndPerson()
{
    auto *box = new QWidget(this);
    QFormLayout *form = formOn(box);
    form->addRow(QStringLiteral("Дата обращения"), m_visitDate);
    form->addRow(QStringLiteral("Дата заполн"), m_fillingDate);
    form->addRow(QStringLiteral("Серия полиса"), m_series);
    form->addRow(QStringLiteral("№ полиса"), m_number);
    form->addRow(m_policyMessage);
    form->addRow(QStringLiteral("СНИЛС"), m_snils);
    form->addRow(QStringLiteral("№ мед.карты"), m_card);
    form->addRow(QStringLiteral("№ учас."), m_districtNumber);
    form->addRow(QStringLiteral("Фамилия"), m_fam);
    form->addRow(QStringLiteral("Имя"), m_im);
    form->addRow(QStringLiteral("Отчество"), m_ot);
    form->addRow(QStringLiteral("Пол"), m_sex);
    form->addRow(QStringLiteral("Дата рождения"), m_birth);
    // Wrapped in a column so the form stays top-aligned like the other two columns.
    auto *wrapper = column(this, { box });
    return wrapper;
}

QWidget *PatientPage::buildAddress()
{
    auto *box = new QWidget(this);
    QFormLayout *form = formOn(box);
    form->addRow(QStringLiteral("Район"), m_area);
    form->addRow(QStringLiteral("Населенный пункт"), m_city);
    form->addRow(QStringLiteral("Улица"), m_street);
    auto *numbers = new QHBoxLayout;
    numbers->addWidget(m_house);
    numbers->addWidget(new QLabel(QStringLiteral("Корпус"), this));
    numbers->addWidget(m_block);
    numbers->addWidget(new QLabel(QStringLiteral("Квартира"), this));
    numbers->addWidget(m_flat);
    form->addRow(QStringLiteral("Дом"), numbers);
    form->addRow(QStringLiteral("Город-1\nсело-2"), m_townOrVillage);
    // One character, matching the label's choice of 1 for a town and 2 for a village.
    m_townOrVillage->setMaxLength(1);
    return box;
}

QWidget *PatientPage::buildCodes()
{
    auto *box = new QWidget(this);
    QFormLayout *form = formOn(box);
    form->addRow(QStringLiteral("Специалист"), m_staff);
    form->addRow(QStringLiteral("Результат обращения"), m_visitResult);
    form->addRow(QStringLiteral("Исход лечения"), m_outcome);
    form->addRow(QStringLiteral("Особый случай"), m_documentCase);
    form->addRow(QStringLiteral("Код льготы"), m_benefit);
    form->addRow(QString(), m_benefitName);
    form->addRow(QStringLiteral("Социальный статус"), m_social);
    form->addRow(m_socialCodeCaption, m_socialCode);
    form->addRow(QString(), m_veteran);
    // Word wrap is needed because showBenefitReminder can put longer text into this label.
    m_benefitName->setWordWrap(true);
    return box;
}

// Right above the insurer: leaving the disability change goes on to the insurer list.
QWidget *PatientPage::buildDisability()
{
    auto *box = new QWidget(this);
    QFormLayout *form = formOn(box);
    form->addRow(QStringLiteral("Инвалидность"), m_disability);
    form->addRow(m_disabilityChange);
    return box;
}

QWidget *PatientPage::buildPaymentAndPurpose()
{
    auto *box = new QWidget(this);
    QFormLayout *form = formOn(box);
    form->addRow(m_payment);
    form->addRow(m_workPlaceCaption, m_workPlace);
    form->addRow(m_place);
    form->addRow(m_purpose);
    form->addRow(m_consent);
    return box;
}

QWidget *PatientPage::buildInsurer()
{
    auto *box = new QWidget(this);
    QFormLayout *form = formOn(box);
    form->addRow(m_insurerKind);
    form->addRow(QStringLiteral("Территория"), m_territory);
    form->addRow(QStringLiteral("Компания"), m_insurer);
    form->addRow(m_insurerMessage);
    return box;
}

QList<QWidget *> PatientPage::fieldsInOrder() const
{
    // The order runs down the first column, then the second, then the third, starting with the two
    // dates; message labels, captions and the veteran box are not in the list.
    return { m_visitDate, m_fillingDate, m_series, m_number, m_snils, m_card, m_districtNumber, m_fam, m_im,
        m_ot, m_sex, m_birth, m_area, m_city, m_street, m_house, m_block, m_flat, m_townOrVillage, m_staff,
        m_visitResult, m_outcome, m_documentCase, m_benefit, m_social, m_socialCode, m_payment, m_workPlace,
        m_place, m_purpose, m_consent, m_disability, m_disabilityChange, m_insurerKind, m_territory,
        m_insurer };
}

void PatientPage::fillLists()
{
    const EntryDirectory &d = entry().directory();
    // The outcome and insurer lists are not filled here: loadOutcomes fills outcomes, and load
    // calls showInsurers before it selects an insurer.
    fillList(m_districtNumber, d.lookupList(EntryList::Districts));
    fillList(m_social, d.lookupList(EntryList::SocialStatuses));
    fillList(m_disability, d.lookupList(EntryList::Disabilities));
    fillList(m_staff, d.lookupList(EntryList::Staff));
    fillList(m_visitResult, d.lookupList(EntryList::VisitResults));
    // Document cases come from the "stat.C_p" coded values instead of the entry directory.
    fillList(m_documentCase, CodedValues::of(QStringLiteral("stat.C_p")));
    fillList(m_territory, d.lookupList(EntryList::TerritoriesByCode));
}

void PatientPage::loadOutcomes()
{
    QList<CodedValue> outcomes;
    for (const TreatmentOutcome &o : entry().directory().outcomes())
        outcomes << CodedValue { o.code, o.name };
    // The current code is saved before the list is refilled and then chosen again, so a refill
    // keeps the user's outcome when the new list still has its code.
    const QString chosen = m_outcome->currentCode();
    fillList(m_outcome, outcomes);
    m_outcome->selectCode(chosen);
}

QString PatientPage::patientName() const
{
    // Each part goes through FieldRules::name and the parts are joined with spaces; trimmed
    // removes the trailing space left when the patronymic is empty.
    return QStringList { FieldRules::name(m_fam->text()), FieldRules::name(m_im->text()),
        FieldRules::name(m_ot->text()) }
        .join(QLatin1Char(' '))
        .trimmed();
}

void PatientPage::load(const CouponDraft &d)
{
    const QList<QWidget *> fields = fieldsInOrder();
    // Each QSignalBlocker is kept in a shared_ptr because it cannot be copied into a QList. All of
    // them live until load returns, so no listed widget emits signals while it is being filled.
    QList<std::shared_ptr<QSignalBlocker>> blockers;
    for (QWidget *w : fields)
        blockers << std::make_shared<QSignalBlocker>(w);
    m_series->setText(d.policySeries);
    m_number->setText(d.policyNumber);
    m_snils->setText(d.snils);
    m_card->setText(d.cardNumber);
    m_districtNumber->selectCode(d.districtNumber);
    m_fam->setText(d.fam);
    m_im->setText(d.im);
    m_ot->setText(d.ot);
    m_sex->setText(d.sex);
    m_birth->setDate(d.birth);
    m_area->setText(d.district);
    m_city->setText(d.city);
    m_street->setText(d.street);
    m_house->setText(d.house);
    m_block->setText(d.block);
    m_flat->setText(d.flat);
    m_townOrVillage->setText(d.townOrVillage);
    m_social->selectCode(d.social);
    // The social code row is shown only for status "6"; its text is not taken from the draft.
    m_socialCodeCaption->setVisible(d.social == QStringLiteral("6"));
    m_socialCode->setVisible(d.social == QStringLiteral("6"));
    m_veteran->setChecked(d.veteran);
    m_disability->selectCode(d.disabilityGroup);
    // Enum value minus one gives the index, the reverse of store's plus one: index 1 ("Снята") is
    // stored as 2.
    m_disabilityChange->setCurrentIndex(int(d.disabilityChange) - 1);
    m_visitResult->selectCode(d.visitResult);
    m_outcome->selectCode(d.outcome);
    m_benefit->setText(d.benefit);
    // The name is looked up only for a three-character code, and an unknown code gives an empty
    // label.
    m_benefitName->setText(
        d.benefit.size() == 3 ? entry().directory().benefitName(d.benefit).value_or(QString()) : QString());
    m_payment->setCurrentIndex(choiceIndex(d.payment));
    m_place->setCurrentIndex(choiceIndex(d.place));
    m_purpose->setCurrentIndex(choiceIndex(d.purpose));
    m_insurerKind->setCurrentIndex(d.nonResident ? 1 : 0);
    // The territory list is rebuilt for the resident or non-resident kind before the territory is
    // chosen, so the saved code can be found in it.
    showTerritories(d.nonResident);
    m_territory->selectCode(d.territory);
    // For the same reason the insurer list is rebuilt for the territory before the insurer is
    // chosen.
    showInsurers(d.territory);
    m_insurer->selectCode(d.insurer);
    // For non-residents the insurer list is read-only; index 1 of the insurer kind is
    // "Иногородние".
    m_insurer->setEnabled(!d.nonResident);
    m_visitDate->setDate(d.visitDate);
    m_fillingDate->setDate(d.fillingDate);
    m_consent->setCurrentIndex(choiceIndex(d.consent));
    m_documentCase->selectCode(d.documentCase);
}

void PatientPage::store(CouponDraft &d) const
{
    d.policySeries = m_series->text();
    d.policyNumber = m_number->text();
    // Only some text fields are trimmed; names, address parts and the policy are stored exactly as
    // typed.
    d.snils = m_snils->text().trimmed();
    d.cardNumber = m_card->text().trimmed();
    d.districtNumber = selected(m_districtNumber);
    d.fam = m_fam->text();
    d.im = m_im->text();
    d.ot = m_ot->text();
    d.sex = m_sex->text().trimmed();
    d.birth = m_birth->date();
    d.district = m_area->text();
    d.city = m_city->text();
    d.street = m_street->text();
    d.house = m_house->text();
    d.block = m_block->text();
    d.flat = m_flat->text();
    d.townOrVillage = m_townOrVillage->text().trimmed();
    d.social = selected(m_social);
    d.veteran = m_veteran->isChecked();
    d.disabilityGroup = selected(m_disability);
    // Index -1 (no change chosen) is stored as DisabilityChange(0).
    d.disabilityChange = DisabilityChange(m_disabilityChange->currentIndex() + 1);
    d.visitResult = selected(m_visitResult);
    d.outcome = selected(m_outcome);
    d.benefit = m_benefit->text().trimmed();
    d.payment = choiceCode(m_payment->currentIndex(), QStringLiteral("1"));
    d.place = choiceCode(m_place->currentIndex(), QStringLiteral("1"));
    d.purpose = choiceCode(m_purpose->currentIndex());
    d.nonResident = m_insurerKind->currentIndex() == 1;
    d.territory = selected(m_territory);
    d.insurer = selected(m_insurer);
    d.visitDate = m_visitDate->date();
    d.fillingDate = m_fillingDate->date();
    d.consent = choiceCode(m_consent->currentIndex(), QStringLiteral("3"));
    // With nothing chosen the document case is stored as "0" instead of an empty code.
    d.documentCase = m_documentCase->currentIndex() < 0 ? QStringLiteral("0") : selected(m_documentCase);
}

void PatientPage::showBenefitReminder(const QString &reminder)
{
    // The reminder reuses the benefit name label, so the next load or benefit lookup replaces it.
    m_benefitName->setText(reminder);
}

void PatientPage::resetChoices()
{
    // Each group goes back to its first option: "ОМС", "Поликлиника", the first purpose, and
    // "Местное население".
    for (ChoiceGroup *choice : { m_payment, m_place, m_purpose, m_insurerKind })
        choice->setCurrentIndex(0);
    m_staff->setCurrentIndex(-1);
    // The insurer list is enabled again to match the resident kind selected above.
    m_insurer->setEnabled(true);
    m_workPlaceCaption->hide();
    m_workPlace->hide();
    // Other fields keep their text; only the social code and the two message labels are cleared.
    m_socialCode->clear();
    m_policyMessage->clear();
    m_insurerMessage->clear();
}
