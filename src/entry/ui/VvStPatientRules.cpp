// The rules of the patient page's fields: what leaving or typing in each does.
#include "db/CodedValues.h"
#include "entry/CouponEntry.h"
#include "entry/ui/VvStPatientPage.h"
#include "widgets/Fields.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>

using namespace EntryUi;

namespace {

// This territory code is selected, and its insurers are listed, whenever the insurer kind is not
// non-resident.
const QString localTerritory = QLatin1String(CodedValues::localTerritory);

} // namespace

// The focus is set from a zero-delay timer so that the leave handler now running finishes first.
// Until the timer fires, m_jumpTarget is set, so the lists the focus passes on the way see it and
// skip their rules. A field that is hidden by then gets no focus, but the mark is still cleared.
void PatientPage::jumpTo(QWidget *field)
{
    m_jumpTarget = field;
    QTimer::singleShot(0, this, [this, field] {
        if (field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
        m_jumpTarget = nullptr;
    });
}

void PatientPage::connectPolicyRules()
{
    onLeave(m_number, [this] { identify(); });
    // The draft is stored before the check and reloaded only when the check accepts. If the
    // guarded call fails, the initial accept stands, so the field is let go and the draft is
    // reloaded anyway.
    ruleOnLeave(m_card, [this](const QString &typed) {
        Q_EMIT draftWanted();
        FieldCheck check = FieldCheck::accept(typed);
        runGuarded(window(), [&] { check = entry().leaveCardNumber(typed); });
        if (check.accepted())
            Q_EMIT draftFilled();
        return check;
    });
}

void PatientPage::identify()
{
    // The draft is stored first so that leavePolicyNumber works on the current screen values. If
    // the guarded call fails, nothing is reloaded, shown or emitted.
    Q_EMIT draftWanted();
    Identification found;
    if (!runGuarded(window(), [&] { found = entry().leavePolicyNumber(m_series->text(), m_number->text()); }))
        return;
    // The draft is reloaded because the lookup can fill in the patient's fields; the message and
    // the name follow from it.
    Q_EMIT draftFilled();
    m_policyMessage->setText(found.message);
    Q_EMIT patientNameChanged();
    if (found.source == Identification::NoPolicy)
        jumpTo(m_snils);
}

void PatientPage::connectPersonRules()
{
    // Leaving any of the three name fields refreshes the name shown on every page.
    for (LetterField *name : { m_fam, m_im, m_ot })
        onLeave(name, [this] { Q_EMIT patientNameChanged(); });
    ruleOnLeave(m_sex, [](const QString &typed) { return FieldRules::sex(typed); });
    // Always returns true, so the birth date is never held here; a true result from leaveBirthDate
    // only adds the newborn signal.
    checkOnLeave(m_birth, [this] { return leaveBirthDate(); });
    // On each leave, the area text is replaced by what FieldRules::district returns for it.
    onLeave(m_area, [this] { m_area->setText(FieldRules::district(m_area->text())); });
    ruleOnLeave(m_townOrVillage, [](const QString &typed) { return FieldRules::townOrVillage(typed); });
    ruleOnLeave(m_visitDate, [this](const QString &typed) { return entry().leaveVisitDate(typed); });
    ruleOnLeave(m_fillingDate, [this](const QString &typed) { return entry().leaveFillingDate(typed); });
}

bool PatientPage::leaveBirthDate()
{
    Q_EMIT draftWanted();
    if (entry().leaveBirthDate(m_birth->date()))
        Q_EMIT newborn();
    return true;
}

void PatientPage::connectCodeRules()
{
    connect(m_social, &LookupCombo::currentIndexChanged, this, [this] {
        // Only social status code "6" shows the extra code field and its caption; any other code,
        // or no selection, hides both.
        const bool withCode = m_social->currentCode() == QStringLiteral("6");
        m_socialCodeCaption->setVisible(withCode);
        m_socialCode->setVisible(withCode);
    });
    onLeave(m_social, [this] { leaveSocialStatus(); });
    // Leaving the disability-change choice runs the same territory refill and jump as leaving the
    // insurer kind.
    onLeave(m_disabilityChange, [this] { leaveInsurerKind(); });
    // Once the trimmed text reaches three characters, e.g. "123", the code is checked at once and,
    // if accepted, the focus jumps to the social status without waiting for a leave. Typing " 12"
    // trims to size 2 and waits.
    connect(m_benefit, &QLineEdit::textEdited, this, [this](const QString &typed) {
        if (typed.trimmed().size() == 3 && benefitTyped(typed).accepted())
            jumpTo(m_social);
    });
    ruleOnLeave(
        m_benefit, [this](const QString &typed) { return benefitTyped(typed); }, m_benefitName);
    connect(m_payment, &ChoiceGroup::chosen, this, &PatientPage::choosePayment);
    // Acts only while the list is visible, which is only for the paid payment. After the choice is
    // taken the list is hidden, so later leaves do nothing until payment is chosen again.
    onLeave(m_workPlace, [this] {
        if (!m_workPlace->isVisible())
            return;
        entry().choosePaidWorkPlace(m_workPlace->currentCode().toInt());
        m_workPlaceCaption->hide();
        m_workPlace->hide();
    });
    // A refused purpose is reported through warnLater, and its false result is returned to
    // checkOnLeave.
    checkOnLeave(m_purpose, [this] {
        const FieldCheck check = entry().leavePurpose(choiceCode(m_purpose->currentIndex()));
        if (!check.accepted())
            warnLater(this, check.message);
        return check.accepted();
    });
}

FieldCheck PatientPage::benefitTyped(const QString &code)
{
    FieldCheck check = FieldCheck::accept(code);
    runGuarded(window(), [&] { check = entry().leaveBenefitCode(code); });
    m_benefitName->setText(check.message);
    return check;
}

// Only code "9" checks the veteran mark; every other code clears it. veteranChanged is emitted on
// each leave, changed or not.
void PatientPage::leaveSocialStatus()
{
    const QString code = m_social->currentCode();
    entry().chooseSocialStatus(code);
    const bool veteran = code == QStringLiteral("9");
    m_veteran->setChecked(veteran);
    Q_EMIT veteranChanged(veteran);
}

// The work-place list is refilled from the directory only for the paid code and shown with its
// caption; any other payment hides both.
void PatientPage::choosePayment(int index)
{
    const QString code = choiceCode(index);
    entry().choosePayment(code);
    const bool paid = code == QLatin1String(CodedValues::paymentPaid);
    if (paid)
        runGuarded(window(),
            [this] { fillList(m_workPlace, entry().directory().lookupList(EntryList::WorkPlaces)); });
    m_workPlaceCaption->setVisible(paid);
    m_workPlace->setVisible(paid);
}

void PatientPage::connectInsurerRules()
{
    // Skipped while a jump is pending. leaveInsurerKind itself jumps, and the kind choice can be
    // left on the way to the insurer list.
    onLeave(m_insurerKind, [this] {
        if (!m_jumpTarget) // passed on the way to the insurer list
            leaveInsurerKind();
    });
    // A new territory refills the insurers and keeps the chosen insurer if its code is still
    // listed. For the non-resident kind (index 1), the first insurer is then picked whenever the
    // list is not empty.
    connect(m_territory, &LookupCombo::currentIndexChanged, this, [this] {
        showInsurers(m_territory->currentCode());
        if (m_insurerKind->currentIndex() == 1 && m_insurer->count() > 0)
            m_insurer->setCurrentIndex(0);
    });
    connect(m_insurer, &LookupCombo::currentIndexChanged, this,
        [this] { m_insurer->setToolTip(m_insurer->currentText()); });
    // While a jump is pending, these lists let the focus go unchecked; otherwise leaveInsurerLists
    // runs, and it also always lets the focus go.
    for (LookupCombo *list : { m_territory, m_insurer })
        checkOnLeave(list, [this] { return m_jumpTarget || leaveInsurerLists(); });
}

void PatientPage::showTerritories(bool nonResident)
{
    // The code chosen before the refill is selected again afterwards, so a territory still present
    // in the new list stays chosen.
    const QString chosen = m_territory->currentCode();
    // Refilling the list is no change of territory: the insurer chosen stays.
    const QSignalBlocker blocker(m_territory);
    runGuarded(window(), [&] {
        fillList(m_territory,
            entry().directory().lookupList(
                nonResident ? EntryList::TerritoriesByName : EntryList::TerritoriesByCode));
    });
    m_territory->selectCode(chosen);
}

void PatientPage::showInsurers(const QString &territory)
{
    // The insurer code chosen before the refill is reselected. The list's signals are not blocked
    // here, so its tooltip handler runs.
    const QString chosen = m_insurer->currentCode();
    runGuarded(window(), [&] { fillList(m_insurer, entry().directory().insurers(territory)); });
    m_insurer->selectCode(chosen);
}

void PatientPage::leaveInsurerKind()
{
    // Index 1 is the non-resident kind. The territories are then listed by name, the insurer list
    // is disabled and the focus goes to the territories.
    const bool nonResident = m_insurerKind->currentIndex() == 1;
    showTerritories(nonResident);
    if (nonResident) {
        m_insurer->setEnabled(false);
        jumpTo(m_territory);
        return;
    }
    {
        // The blocker lives only for this block, so selecting the local territory does not trigger
        // the territory handler; showInsurers is called directly instead.
        const QSignalBlocker blocker(m_territory);
        m_territory->selectCode(localTerritory);
    }
    showInsurers(localTerritory);
    m_insurer->setEnabled(true);
    jumpTo(m_insurer);
}

bool PatientPage::leaveInsurerLists()
{
    // The draft is stored first. If the guarded call fails or the check refuses, nothing is
    // reloaded or emitted; in the refused case the check's message is still shown.
    if (m_insurer->currentIndex() < 0)
        return true; // no insurer chosen yet: nothing to take
    const bool nonResident = m_insurerKind->currentIndex() == 1;
    Q_EMIT draftWanted();
    FieldCheck check;
    if (!runGuarded(window(), [&] {
            check = entry().chooseInsurer(nonResident, m_territory->currentCode(), m_insurer->currentCode());
        }))
        return true;
    m_insurerMessage->setText(check.message);
    if (!check.accepted())
        return true;
    Q_EMIT draftFilled();
    Q_EMIT insurerChosen(nonResident);
    return true;
}
