/*
 * Keeps the coupon being entered and checks it as the entry window leaves or chooses each field.
 * Each such method runs a rule from FieldRules, CouponFieldRules or the entry directory, then
 * writes the draft as that method allows. The age is recomputed after birth date, visit date or
 * identification changes. Service lines, prescriptions and referrals go to scratch tables; save
 * reads them back with the draft and writes through a batch or a one-off CouponWriter, and a save
 * that ends the coupon empties the tables and starts the next draft.
 */
#include "entry/CouponEntry.h"

#include "billing/Calendar.h"
#include "db/ClinicDatabase.h"
#include "db/CodedValues.h"
#include "db/PolicyKey.h"
#include "entry/CouponFieldRules.h"
#include "platform/Clock.h"
#include "platform/Config.h"
#include "platform/TableSet.h"

#include <QStringList>
#include <algorithm>

// Each later initializer uses objects made before it: the directory and the identification read
// the opened database, and the clinic level comes from the directory.
CouponEntry::CouponEntry(const Config &config)
    : m_db(ClinicDatabase::open(config))
    , m_directory(std::make_unique<EntryDirectory>(*m_db, config.dbDir()))
    , m_scratch(std::make_unique<ScratchTables>(config.tempDir()))
    , m_identification(std::make_unique<PatientIdentification>(*m_db, *m_directory, config.dbDir()))
    , m_clinicLevel(m_directory->clinicLevel())
{
    m_draft.fillingDate = Clock::today();
}

CouponEntry::~CouponEntry() = default;

QString CouponEntry::levelPreset() const
{
    return m_clinicLevel ? QString::number(m_clinicLevel) : QString();
}

FieldCheck CouponEntry::chooseUser(int number, bool dentalMode)
{
    if (!m_directory->user(number))
        return FieldCheck::refuse(QString::number(number),
            QStringLiteral("Пользователь с номером %1 не найден в справочнике пользователей").arg(number));
    m_draft.userNumber = number;
    m_dentalMode = dentalMode;
    return FieldCheck::accept(QString::number(number));
}

Identification CouponEntry::leavePolicyNumber(const QString &series, const QString &number)
{
    // The series is upper-cased before the lookup. The age is recomputed afterwards, whatever was
    // found, so that it matches the draft as the lookup left it.
    const Identification found
        = m_identification->byPolicy(m_draft, PolicyKey::upperCaseSeries(series), number);
    recomputeAge();
    return found;
}

FieldCheck CouponEntry::leaveCardNumber(const QString &typed)
{
    const FieldCheck check = FieldRules::cardNumber(typed);
    if (!check.accepted())
        return check;
    m_draft.cardNumber = check.value;
    // The age is recomputed only when the card number identified someone.
    if (m_identification->byCardNumber(m_draft))
        recomputeAge();
    return FieldCheck::accept(m_draft.cardNumber);
}

bool CouponEntry::leaveBirthDate(const QDate &birth)
{
    // The birth date is stored even when invalid, which makes the age 0. The result tells whether
    // the rules treat the patient as a newborn, given the visit date and whether the policy is
    // empty.
    m_draft.birth = birth;
    recomputeAge();
    return FieldRules::isNewborn(birth, m_draft.visitDate, m_draft.policyEmpty());
}

FieldCheck CouponEntry::leaveVisitDate(const QString &typed)
{
    QDate date;
    const FieldCheck check = CouponFieldRules::visitDate(typed, &date);
    if (check.accepted()) {
        m_draft.visitDate = date;
        recomputeAge();
    }
    return check;
}

FieldCheck CouponEntry::leaveFillingDate(const QString &typed)
{
    QDate date;
    const FieldCheck check = CouponFieldRules::dateNotAfterToday(typed, Clock::today(), &date);
    if (check.accepted())
        m_draft.fillingDate = date;
    return check;
}

FieldCheck CouponEntry::leaveBenefitCode(const QString &code)
{
    const FieldCheck check = CouponFieldRules::benefitCode(*m_directory, code);
    if (check.accepted())
        m_draft.benefit = check.value;
    return check;
}

void CouponEntry::chooseSocialStatus(const QString &code)
{
    m_draft.social = code;
    // Code 9 sets the hidden veteran mark; choosing any other status clears it again.
    m_draft.veteran = code == QStringLiteral("9");
}

void CouponEntry::choosePayment(const QString &code)
{
    m_draft.payment = code;
    // Choosing the paid payment code clears the paid work place, so a place chosen before the
    // payment does not carry over.
    if (code == QLatin1String(CodedValues::paymentPaid))
        m_draft.paidWorkPlace = 0;
}

void CouponEntry::choosePaidWorkPlace(int sh)
{
    m_draft.paidWorkPlace = sh;
}

FieldCheck CouponEntry::chooseInsurer(bool nonResident, const QString &territory, const QString &insurer)
{
    // A resident coupon always uses the local territory, whatever territory is passed.
    const QString terr = nonResident ? territory : QLatin1String(CodedValues::localTerritory);
    if (!m_directory->insurerExists(terr, insurer))
        return FieldCheck::refuse(insurer,
            QStringLiteral("Страховая компания %1 территории %2 не найдена в справочнике страховых компаний")
                .arg(insurer, terr));
    m_draft.nonResident = nonResident;
    m_draft.territory = terr;
    m_draft.insurer = insurer;
    if (nonResident) {
        NonResidentData &n = m_draft.nonResidentData;
        // Defaults are filled only where nothing was chosen, so earlier citizenship or document
        // type choices survive a second insurer choice.
        if (n.citizenship.isEmpty())
            n.citizenship = m_directory->defaultCitizenship();
        if (!n.documentType)
            n.documentType = m_directory->defaultDocumentType();
    }
    return FieldCheck::accept(insurer);
}

FieldCheck CouponEntry::leavePurpose(const QString &code)
{
    const FieldCheck check = FieldRules::purpose(code);
    // The purpose is stored even when the rule refuses it.
    m_draft.purpose = code;
    return check;
}

FieldCheck CouponEntry::leaveSickLeaveOpened(const QString &typed)
{
    QDate date;
    const FieldCheck check = CouponFieldRules::dateNotAfterToday(typed, Clock::today(), &date);
    // Any readable date marks the sick leave as primary ("1"), even one the check then refuses;
    // only an accepted date is stored as the opening.
    if (date.isValid())
        m_draft.sickLeave = QStringLiteral("1");
    if (check.accepted())
        m_draft.sickLeaveOpened = date;
    return check;
}

FieldCheck CouponEntry::leaveSickLeaveClosed(const QString &typed)
{
    QDate date;
    // The closing date is checked against the stored opening date, which is the last accepted one.
    const FieldCheck check = CouponFieldRules::sickLeaveClosed(typed, m_draft.sickLeaveOpened, &date);
    if (check.accepted())
        m_draft.sickLeaveClosed = date;
    return check;
}

FieldCheck CouponEntry::leaveDocumentType(int code)
{
    NonResidentData &n = m_draft.nonResidentData;
    const QString representative = n.representative
        ? m_directory->representativeName(*n.representative).value_or(QString())
        : QString();
    const FieldCheck check = FieldRules::documentType(code, representative, m_draft.age);
    if (check.accepted())
        n.documentType = code;
    return check;
}

FieldCheck CouponEntry::leaveDocumentNumber(const QString &series, const QString &number)
{
    NonResidentData &n = m_draft.nonResidentData;
    n.documentSeries = series.trimmed();
    n.documentNumber = number.trimmed();
    const std::optional<DocumentType> type
        = n.documentType ? m_directory->documentType(*n.documentType) : std::nullopt;
    // The trimmed parts were stored before any check. The masks are checked only when the document
    // type is known and both parts are non-empty, and a mismatch is refused on the series.
    if (!type || n.documentSeries.isEmpty() || n.documentNumber.isEmpty())
        return FieldCheck::accept(n.documentNumber);
    if (!FieldRules::documentMatchesMasks(
            n.documentSeries, n.documentNumber, type->seriesMask, type->numberMask))
        return FieldCheck::refuse(n.documentSeries);
    return FieldCheck::accept(n.documentNumber);
}

FieldCheck CouponEntry::leaveParentPolicy(const QString &series, const QString &number)
{
    const FieldRules::ParentPolicy policy
        = FieldRules::parentPolicy(PolicyKey::upperCaseSeries(series), number);
    // The parent's series and number are stored as the rule returns them, even when its check
    // refuses.
    m_draft.parent.policySeries = policy.series;
    m_draft.parent.policyNumber = policy.number;
    return policy.check;
}

void CouponEntry::saveParent()
{
    m_draft.parentSaved = true;
}

FieldCheck CouponEntry::leaveMainDiagnosis(const QString &typed)
{
    const FieldCheck check = CouponFieldRules::mainDiagnosis(*m_directory, typed);
    if (check.accepted())
        m_draft.mainDiagnosis = check.value;
    return check;
}

QString CouponEntry::leaveMes(const QString &mes)
{
    m_draft.mes = mes.trimmed();
    return FieldRules::mesLevelWarning(m_draft.mes, m_clinicLevel);
}

ServiceEntry CouponEntry::serviceEntry(const QString &diagnosis) const
{
    return ServiceEntry(
        *m_directory, ServiceEntry::Regular, diagnosis, m_draft.visitDate, levelPreset(), m_dentalMode);
}

ServiceEntry CouponEntry::veteranServiceEntry() const
{
    return ServiceEntry(
        *m_directory, ServiceEntry::Veteran, m_draft.mainDiagnosis, m_draft.visitDate, levelPreset(), false);
}

void CouponEntry::addService(const EnteredService &line)
{
    m_scratch->append(line);
}

void CouponEntry::addCompanionService(const CompanionDiagnosis &companion, const EnteredService &line)
{
    m_scratch->append(CompanionLine { companion, line });
}

void CouponEntry::addVeteranService(const EnteredService &line)
{
    m_scratch->appendVeteran(line);
}

FieldCheck CouponEntry::canAddPrescription() const
{
    if (m_draft.benefit.isEmpty())
        return FieldCheck::refuse(QString(), QStringLiteral("Вы забыли ввести категорию льготы"));
    return FieldCheck::accept(m_draft.benefit);
}

FieldCheck CouponEntry::leavePrescriptionDate(const QString &typed)
{
    QDate date;
    const FieldCheck check = FieldRules::readDate(typed, &date);
    // An unreadable date returns the reading check; a readable one is then checked against the
    // visit date and today.
    if (!check.accepted())
        return check;
    return FieldRules::prescriptionDate(date, m_draft.visitDate, Clock::today());
}

void CouponEntry::addPrescription(const Prescription &p)
{
    m_scratch->append(Prescription {
        FieldRules::prescriptionLetters(p.series), FieldRules::prescriptionLetters(p.number), p.date });
}

FieldCheck CouponEntry::leaveReferralService(const QString &typed, QString *storedCode)
{
    // The code is cleared first, so the caller sees an empty code whenever the service is refused,
    // blank or not found.
    storedCode->clear();
    const FieldCheck check = FieldRules::currentServiceCode(typed);
    if (!check.accepted() || check.value.isEmpty())
        return check;
    const std::optional<ServiceTariff> row = m_directory->tariffByCurrentCode(check.value);
    if (!row)
        return FieldCheck::refuse(check.value);
    *storedCode = row->currentCode;
    return check;
}

void CouponEntry::addReferral(const OncologyReferral &referral)
{
    m_scratch->append(referral);
}

SaveResult CouponEntry::save(CouponBatch *batch)
{
    const CouponLines lines = m_scratch->read();
    // The population file is passed only when the patient was found in it; otherwise the writer
    // gets null.
    PolisFile *polis = m_draft.foundInPopulation ? &m_identification->polis() : nullptr;
    const SaveResult result
        = batch ? batch->save(m_draft, lines, polis) : CouponWriter(*m_db).save(m_draft, lines, polis);
    // When the result does not end the coupon, the scratch lines and the draft stay, so the coupon
    // can be corrected and saved again.
    if (result.endsCoupon()) {
        m_scratch->empty();
        resetDraft();
    }
    return result;
}

std::unique_ptr<CouponBatch> CouponEntry::startBatch()
{
    return std::make_unique<CouponBatch>(*m_db);
}

bool CouponEntry::holdsUnsavedCoupon() const
{
    const CouponDraft &d = m_draft;
    // Fields the draft starts filled, such as payment, place and filling date, are not looked at;
    // typed fields count only when they hold more than blanks.
    const QStringList typed = { d.policySeries, d.policyNumber, d.snils, d.cardNumber, d.fam, d.im, d.ot,
        d.sex, d.district, d.city, d.street, d.house, d.block, d.flat, d.benefit, d.mainDiagnosis };
    const bool anyTyped = std::any_of(
        typed.begin(), typed.end(), [](const QString &text) { return !text.trimmed().isEmpty(); });
    if (anyTyped || d.visitDate.isValid() || d.birth.isValid() || d.parentSaved)
        return true;
    const CouponLines lines = m_scratch->read();
    return !lines.main.isEmpty() || !lines.companions.isEmpty() || !lines.prescriptions.isEmpty()
        || !lines.veterans.isEmpty() || !lines.referrals.isEmpty();
}

void CouponEntry::recomputeAge()
{
    // Without a valid visit date the age is taken on today; without a valid birth date it is 0.
    const QDate on = m_draft.visitDate.isValid() ? m_draft.visitDate : Clock::today();
    m_draft.age = m_draft.birth.isValid() ? Vozr(m_draft.birth, on) : 0;
}

void CouponEntry::resetDraft()
{
    m_draft.resetForNextCoupon();
    // The filling date is set to today again, since the reset empties it.
    m_draft.fillingDate = Clock::today();
}
