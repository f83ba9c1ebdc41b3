/*
 * Builds the sick-leave page and the non-resident page of the coupon window; each copies a
 * CouponDraft into its fields in load and back in store. The sick-leave page shows the box for the
 * person cared for only for the second reason. It resets the primary/continuation choice from the
 * draft after the entry checks the opening date. The non-resident page fills its lists from the
 * entry's directory once, in the constructor. It checks the document type and number on leave and
 * emits finished when its last fields are left. Optional list codes travel as std::optional<int>.
 */
#include "entry/ui/VvStPersonPages.h"

#include "entry/CouponEntry.h"
#include "widgets/Fields.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>

using namespace EntryUi;

namespace {

// The document label shows this text whenever the document type is accepted or a draft is loaded.
const QString documentCaption = QStringLiteral("Документ");
// Birth-date reliability codes by choice index: index 0 stores an empty code, and indexes 1 to 3
// store "4", "5" and "6".
const QStringList reliabilityCodes
    = { QString(), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6") };

// No selection (index -1) gives nullopt. Otherwise the current code is parsed as an int, and a
// non-numeric code becomes 0.
std::optional<int> optionalCode(const LookupCombo *list)
{
    if (list->currentIndex() < 0)
        return std::nullopt;
    return list->currentCode().toInt();
}

// The reverse of optionalCode, for selectCode: nullopt gives an empty string and 7 gives "7".
QString codeText(const std::optional<int> &code)
{
    return code ? QString::number(*code) : QString();
}

} // namespace

// ---- sick leave ------------------------------------------------------------

SickLeavePage::SickLeavePage(CouponEntry &entry, QWidget *parent)
    : EntryPage(entry, true, parent)
    , m_opened(new DateField(this))
    , m_closed(new DateField(this))
    , m_kind(
          new ChoiceGroup(QString(), { QStringLiteral("Первичный"), QStringLiteral("Продолжение") }, this, 2))
    , m_reason(new ChoiceGroup(QStringLiteral("Причина выдачи"),
          { QStringLiteral("Заболевание"), QStringLiteral("По уходу"), QStringLiteral("Карантин"),
              QStringLiteral("Прерывание берем."), QStringLiteral("Отпуск по берем.и родам"),
              QStringLiteral("Сан.-курортное лечение") },
          this, 2))
    , m_care(new QGroupBox(this))
    , m_careSex(new ChoiceGroup(
          QStringLiteral("Пол"), { QStringLiteral("мужской"), QStringLiteral("женский") }, m_care, 2))
    , m_careAge(new QLineEdit(m_care))
{
    QFormLayout *form = addForm();
    form->addRow(QStringLiteral("Открыт"), m_opened);
    form->addRow(QStringLiteral("Закрыт"), m_closed);
    form->addRow(m_kind);
    form->addRow(m_reason);
    form->addRow(m_care);
    // The care box has its own form inside it, so hiding m_care hides its sex and age rows
    // together.
    QFormLayout *care = addForm(m_care);
    care->addRow(m_careSex);
    care->addRow(QStringLiteral("Возраст лица, получившего Б/Л по уходу"), m_careAge);
    pageLayout()->addStretch(1);
    // Hidden at start; load and the reason rule show it.
    m_care->hide();
    // All three choices may be left empty; store turns an empty reason or care sex into "0".
    for (ChoiceGroup *choice : { m_kind, m_reason, m_careSex })
        choice->setMayBeEmpty(true);
    for (DateField *date : { m_opened, m_closed })
        date->setYearRule({});
    // Checking the opening date can set draft().sickLeave, so the kind choice is reset from the
    // draft after each leave rather than kept as clicked.
    ruleOnLeave(m_opened, [this](const QString &typed) {
        const FieldCheck check = this->entry().leaveSickLeaveOpened(typed);
        m_kind->setCurrentIndex(choiceIndex(this->entry().draft().sickLeave));
        return check;
    });
    ruleOnLeave(m_closed, [this](const QString &typed) { return this->entry().leaveSickLeaveClosed(typed); });
    // Index 1 is "По уходу"; only that reason shows the care box.
    onLeave(m_reason, [this] { m_care->setVisible(m_reason->currentIndex() == 1); });
}

void SickLeavePage::load(const CouponDraft &d)
{
    m_opened->setDate(d.sickLeaveOpened);
    m_closed->setDate(d.sickLeaveClosed);
    m_kind->setCurrentIndex(choiceIndex(d.sickLeave));
    m_reason->setCurrentIndex(choiceIndex(d.sickLeaveReason));
    m_careSex->setCurrentIndex(choiceIndex(d.careSex));
    m_careAge->setText(d.careAge);
    // The same rule applied from the draft: only reason code "2" shows the box.
    m_care->setVisible(d.sickLeaveReason == QStringLiteral("2"));
}

void SickLeavePage::store(CouponDraft &d) const
{
    d.sickLeaveOpened = m_opened->date();
    d.sickLeaveClosed = m_closed->date();
    d.sickLeave = choiceCode(m_kind->currentIndex());
    // An unset reason or care sex is stored as "0"; an unset kind gets choiceCode's default.
    d.sickLeaveReason = choiceCode(m_reason->currentIndex(), QStringLiteral("0"));
    d.careSex = choiceCode(m_careSex->currentIndex(), QStringLiteral("0"));
    d.careAge = m_careAge->text().trimmed();
}

// ---- non-resident data -----------------------------------------------------

NonResidentPage::NonResidentPage(CouponEntry &entry, QWidget *parent)
    : EntryPage(entry, true, parent)
    , m_residence(new LookupCombo(this))
    , m_settlement(new LookupCombo(this))
    , m_streetType(new LookupCombo(this))
    , m_citizenship(new LookupCombo(this))
    , m_representative(new LookupCombo(this))
    , m_documentLabel(new QLabel(documentCaption, this))
    , m_document(new LookupCombo(this))
    , m_series(new QLineEdit(this))
    , m_number(new QLineEdit(this))
    , m_reliability(new ChoiceGroup(QStringLiteral("Дата рождения"),
          { QStringLiteral("достоверна"), QStringLiteral("известен только месяц и год даты рождения"),
              QStringLiteral("известен только год даты рождения"),
              QStringLiteral("дата рождения не соответствует календарю") },
          this, 2))
    , m_policyFrom(new DateField(this))
    , m_policyTo(new DateField(this))
    , m_workPlace(new QLineEdit(this))
{
    QFormLayout *form = addForm();
    form->addRow(QStringLiteral("Территория проживания"), m_residence);
    form->addRow(QStringLiteral("Код населенного пункта"), m_settlement);
    form->addRow(QStringLiteral("Код улицы"), m_streetType);
    form->addRow(QStringLiteral("Гражданство"), m_citizenship);
    form->addRow(QStringLiteral("Представитель"), m_representative);
    // The label is its own widget so that the document check can replace its text with a message.
    form->addRow(m_documentLabel, m_document);
    form->addRow(QStringLiteral("Серия"), m_series);
    form->addRow(QStringLiteral("№ документа"), m_number);
    form->addRow(m_reliability);
    form->addRow(QStringLiteral("Начало действия полиса"), m_policyFrom);
    form->addRow(QStringLiteral("Окончание действия полиса"), m_policyTo);
    form->addRow(QStringLiteral("Место работы/учебы"), m_workPlace);
    pageLayout()->addStretch(1);
    m_documentLabel->setWordWrap(true);
    // These three lists may stay empty; store then writes nullopt for them.
    for (LookupCombo *list : { m_settlement, m_streetType, m_representative })
        list->setMayBeEmpty(true);
    for (DateField *date : { m_policyFrom, m_policyTo })
        date->setYearRule({});
    // The lists are filled only here; load and store only select codes in them and read codes
    // back.
    runGuarded(this, [this] {
        const EntryDirectory &d = this->entry().directory();
        fillList(m_residence, d.lookupList(EntryList::TerritoriesByName));
        fillList(m_settlement, d.lookupList(EntryList::Settlements));
        fillList(m_streetType, d.lookupList(EntryList::StreetTypes));
        fillList(m_citizenship, d.lookupList(EntryList::Citizenships));
        fillList(m_representative, d.lookupList(EntryList::Representatives));
        QList<CodedValue> documents;
        // Each document type becomes a coded value: its numeric code as text and its trimmed short
        // name.
        for (const DocumentType &t : d.documentTypes())
            documents << CodedValue { QString::number(t.code), t.shortName.trimmed() };
        fillList(m_document, documents);
    });
    connectRules();
}

QWidget *NonResidentPage::firstField() const
{
    // The window focuses this field when it opens the page for a non-resident insurer.
    return m_residence;
}

void NonResidentPage::connectRules()
{
    // A refused type puts the check's message in the label in place of the caption and returns
    // false; an accepted type restores "Документ".
    checkOnLeave(m_document, [this] {
        const FieldCheck check = leaveDocumentType();
        m_documentLabel->setText(check.accepted() ? documentCaption : check.message);
        return check.accepted();
    });
    // Always returns true, so the number field never holds the focus. A refused number instead
    // sends the focus back to the series via focusLater.
    checkOnLeave(m_number, [this] {
        const FieldCheck check = entry().leaveDocumentNumber(m_series->text(), m_number->text());
        if (!check.accepted())
            focusLater(m_series);
        return true;
    });
    // Leaving the policy end date and pressing Enter in the work place both end the page; the
    // window answers by opening the main diagnosis.
    onLeave(m_policyTo, [this] { Q_EMIT finished(); });
    connect(m_workPlace, &QLineEdit::returnPressed, this, &NonResidentPage::finished);
}

FieldCheck NonResidentPage::leaveDocumentType()
{
    // With no type chosen, the entry is not asked; the accept with an empty message restores the
    // caption.
    if (m_document->currentIndex() < 0)
        return FieldCheck::accept(QString());
    // Stores every page first so that leaveDocumentType sees the current draft; no draftFilled
    // follows.
    Q_EMIT draftWanted();
    FieldCheck check = FieldCheck::accept(QString());
    runGuarded(window(), [&] { check = entry().leaveDocumentType(m_document->currentCode().toInt()); });
    return check;
}

void NonResidentPage::load(const CouponDraft &draft)
{
    const NonResidentData &n = draft.nonResidentData;
    const QList<LookupCombo *> lists
        = { m_residence, m_settlement, m_streetType, m_citizenship, m_representative, m_document };
    // Each list's signals stay blocked until the function returns, so selecting the draft's codes
    // runs no list rule. shared_ptr lets the non-copyable blockers be kept in a QList.
    QList<std::shared_ptr<QSignalBlocker>> blockers;
    for (LookupCombo *l : lists)
        blockers << std::make_shared<QSignalBlocker>(l);
    m_residence->selectCode(n.residence);
    m_settlement->selectCode(codeText(n.settlement));
    m_streetType->selectCode(codeText(n.streetType));
    m_citizenship->selectCode(n.citizenship);
    m_representative->selectCode(codeText(n.representative));
    m_document->selectCode(codeText(n.documentType));
    m_series->setText(n.documentSeries);
    m_number->setText(n.documentNumber);
    // An unknown code gives indexOf -1, which is clamped to 0; e.g. "5" gives index 2.
    m_reliability->setCurrentIndex(std::max(0, int(reliabilityCodes.indexOf(n.birthReliability))));
    m_policyFrom->setDate(n.policyFrom);
    m_policyTo->setDate(n.policyTo);
    m_workPlace->setText(n.workPlace);
    // Clears any message left over from an earlier document check.
    m_documentLabel->setText(documentCaption);
}

void NonResidentPage::store(CouponDraft &draft) const
{
    NonResidentData &n = draft.nonResidentData;
    n.residence = m_residence->currentCode();
    n.settlement = optionalCode(m_settlement);
    n.streetType = optionalCode(m_streetType);
    n.citizenship = m_citizenship->currentCode();
    n.representative = optionalCode(m_representative);
    // The representative's display text is kept next to its code and is empty when none is chosen.
    n.representativeName = m_representative->currentIndex() < 0 ? QString() : m_representative->currentText();
    n.documentType = optionalCode(m_document);
    n.documentSeries = m_series->text().trimmed();
    n.documentNumber = m_number->text().trimmed();
    // value() gives an empty code for an out-of-range index such as -1.
    n.birthReliability = reliabilityCodes.value(m_reliability->currentIndex());
    n.policyFrom = m_policyFrom->date();
    n.policyTo = m_policyTo->date();
    n.workPlace = m_workPlace->text().trimmed();
}
