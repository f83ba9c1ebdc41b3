/*
 * Writes the payment check listing for budget coupons or for the paid, voluntary and other kinds.
 * `runPaymentCheck` requires a complete period, then loads the coupon lines of the chosen payment
 * kinds, the check directory and the `MesDirectory`. The listing then gets sections in a fixed
 * order. The first is `PaymentCouponWalk`, which groups lines with a doctor by card and tests each
 * line, carrying the operator and age group per card. The remaining sections cover doubles, repeat
 * visits, old services and sick leaves. `MesDirectory` maps each specialty to its dated licence
 * levels and each upper-cased diagnosis to its MES codes.
 */
#include "checks/BudgetCheck.h"

#include "billing/Calendar.h"
#include "billing/Pricing.h"
#include "checks/CheckDirectory.h"
#include "checks/CheckSelection.h"
#include "checks/CheckText.h"
#include "checks/CouponSections.h"
#include "checks/OmsCheck.h"
#include "db/CodedValues.h"
#include "platform/Config.h"
#include "platform/Listing.h"
#include "platform/TableSet.h"

#include <algorithm>

namespace {

using CheckText::date;
using CheckText::isBlank;

// "3", "4" or "5" for the level letters Р, Г, К in either case; else empty.
QString levelOfLetter(const QString &letter)
{
    // The letter is trimmed and upper-cased, then compared with the letter `levelLetter` gives for
    // each digit; the first match wins, and no match gives an empty string.
    const QString upper = letter.trimmed().toUpper();
    for (const QString digit : { QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5") }) {
        if (levelLetter(digit) == upper)
            return digit;
    }
    return {};
}

// "2" for a patient under 18 at the visit, else "1": the age group of a MES code.
QString ageGroupOf(const CheckCoupon &coupon)
{
    // `Vozr` gives the age at the visit; this value is compared with the seventh character of a
    // MES code.
    return isAdultAge(Vozr(coupon.birth, coupon.visit)) ? QStringLiteral("1") : QStringLiteral("2");
}

// Lines dated before this day are listed as left from old years.
const QDate oldestService(2007, 1, 1);

// The walk of the service lines with a doctor, card by card, with the tests
// of each line.
class PaymentCouponWalk
{
public:
    PaymentCouponWalk(Listing &listing, const CheckSelection &selection, const CheckDirectory &directory,
        const MesDirectory &mes)
        : m_listing(listing)
        , m_selection(selection)
        , m_directory(directory)
        , m_mes(mes)
    {
    }

    void run()
    {
        // Lines are sorted by card, then by rendered date, so each card's lines form one run and
        // its last line is its latest.
        const auto byCardAndDate = [](const CheckLine &a, const CheckLine &b) {
            return std::make_tuple(a.cardOrder, a.rendered) < std::make_tuple(b.cardOrder, b.rendered);
        };
        const auto order
            = m_selection.linesInOrder([](const CheckLine &l) { return l.hasDoctor(); }, byCardAndDate);
        const CheckLine *previous = nullptr;
        for (qsizetype i : order) {
            const CheckLine &line = m_selection.lines()[i];
            const CheckCoupon &coupon = m_selection.couponOf(line);
            // A change of card closes the previous group with that group's last line before the
            // new group opens.
            if (!previous || m_selection.couponOf(*previous).cardOrder != coupon.cardOrder) {
                if (previous)
                    closeGroup(*previous);
                openGroup(coupon);
            }
            testLine(line, coupon);
            previous = &line;
        }
        if (previous)
            closeGroup(*previous);
    }

private:
    void openGroup(const CheckCoupon &first)
    {
        // The operator and age group are taken from the first coupon of the card and used for
        // every message in the group.
        m_operator = m_directory.operatorName(first.operatorNumber);
        m_ageGroup = ageGroupOf(first);
        // Reset per card so that the "filled before last service" message appears at most once for
        // each card.
        m_lastServiceTested = false;
    }

    void closeGroup(const CheckLine &last)
    {
        const CheckCoupon &c = m_selection.couponOf(last);
        // The latest line in the sort is compared with the coupon's recorded last service date.
        if (c.lastService != last.rendered)
            m_listing.writeLine(c.card + QLatin1Char(' ') + CheckText::fullName(c) + QLatin1Char(' ')
                + date(c.lastService) + QLatin1Char(' ') + date(last.rendered)
                + QStringLiteral(" Дата оказания последней услуги не равна дате последней услуги")
                + authorText());
    }

    QString authorText() const { return QStringLiteral(" автор ввода ") + m_operator; }

    void add(const CheckCoupon &c, const QString &message)
    {
        m_listing.writeLine(c.card + QLatin1Char(' ') + CheckText::fullName(c) + QLatin1Char(' ')
            + date(c.visit) + message + authorText());
    }

    void testLine(const CheckLine &line, const CheckCoupon &c)
    {
        // These coupon-level tests run for every line, so a coupon with several lines gets its
        // messages repeated.
        if (c.card.startsWith(QLatin1Char('0')))
            add(c, QStringLiteral(" № карты начинается с 0"));
        if (c.birth > c.visit)
            add(c, QStringLiteral(" Дата обращения раньше даты рождения"));
        if (c.lastService < c.visit)
            add(c, QStringLiteral(" Дата обращения позже даты последней услуги"));
        if (!m_lastServiceTested && c.lastService > c.filled) {
            m_lastServiceTested = true;
            add(c, QStringLiteral(" Дата заполнения раньше даты последней услуги"));
        }
        if (isBlank(c.sex))
            add(c, QStringLiteral(" Не заполнен пол"));
        if (isBlank(c.mainDiagnosis))
            add(c, QStringLiteral(" Не заполнен основной диагноз"));
        if (!m_directory.diagnosisExists(c.mainDiagnosis))
            add(c, QStringLiteral(" Проверьте основной диагноз"));
        // The line's diagnosis is tested only for line kinds "2" and "1", each with its own
        // message.
        if (!m_directory.diagnosisExists(line.diagnosis) && line.kind == QLatin1String("2"))
            add(c, QStringLiteral(" Проверьте сопутстующий диагноз в услугах"));
        if (!m_directory.diagnosisExists(line.diagnosis) && line.kind == QLatin1String("1"))
            add(c, QStringLiteral(" Проверьте основной диагноз в услугах"));
        testStaff(line, c);
        testMes(line, c);
    }

    void testStaff(const CheckLine &line, const CheckCoupon &c)
    {
        const CheckStaff *doctor = m_directory.staff(line.doctor);
        if (doctor && doctor->isNurse())
            add(c, QStringLiteral(" введен код м/сестры "));
        if (!doctor)
            add(c, QStringLiteral(" не найден код врача в справочнике "));
        if (line.serviceCode.isEmpty())
            add(c, QStringLiteral(" код услуги ") + line.serviceCode + QStringLiteral(" не заполнен"));
        const CheckTariff *service = m_directory.tariff(line.serviceCode);
        // A missing tariff or doctor gives an empty specialty, so the mismatch below is reported
        // unless both are missing.
        const QString serviceSpecialty = service ? service->specialty : QString();
        const QString doctorSpecialty = doctor ? doctor->specialty : QString();
        if (serviceSpecialty == obstetricsSpecialty && c.sex == QStringLiteral("М"))
            add(c, QStringLiteral(" мужчине оказана услуга врача ") + doctorSpecialty);
        if (doctorSpecialty != serviceSpecialty)
            add(c,
                QStringLiteral(" спец.услуги ") + line.serviceCode + QLatin1Char(' ') + serviceSpecialty
                    + QStringLiteral(" Не соотв.спец.врача ") + line.doctor + QLatin1Char(' ')
                    + doctorSpecialty);
    }

    void testMes(const CheckLine &line, const CheckCoupon &c)
    {
        const QString mes = c.mes.trimmed();
        if (mes.isEmpty()) {
            for (const QString &fitting : m_mes.mesOf(c.mainDiagnosis)) {
                if (fitsLicences(fitting, line.rendered))
                    add(c, QStringLiteral(" не заполнен МЭС ") + fitting);
            }
            return;
        }
        // A filled MES must be 11 characters: `left(1)` is its level, `mid(3, 3)` the specialty,
        // and `mid(6, 1)` the age group.
        if (mes.size() != 11) {
            add(c, QStringLiteral(" неверный МЭС"));
            return;
        }
        const QStringList levels = m_mes.licenceLevels(mes.mid(3, 3), line.rendered);
        if (levels.isEmpty()) {
            add(c, QLatin1Char(' ') + mes + QStringLiteral(" не соответствует лицензии"));
            return;
        }
        const QString level = mes.left(1);
        // Levels are compared as strings; single digits order the same way as numbers.
        if (m_directory.clinicLevel() < level)
            add(c, QLatin1Char(' ') + mes + QStringLiteral(" выше уровня ЛПУ"));
        // Reported only when every licence level on the day is below the MES level.
        if (std::all_of(levels.begin(), levels.end(), [&](const QString &l) { return l < level; }))
            add(c, QLatin1Char(' ') + mes + QStringLiteral(" выше уровня лицензии"));
        if (mes.mid(6, 1) != m_ageGroup)
            add(c, QLatin1Char(' ') + mes + QStringLiteral(" не соответствует возрасту"));
    }

    // A MES of the diagnosis the coupon could have carried: its specialty has
    // licences on the day, all of the MES's level, and its age group is the patient's.
    bool fitsLicences(const QString &mes, const QDate &day) const
    {
        // The suggestion requires every licence on the day to be exactly the MES's level, stricter
        // than the test of a filled MES.
        const QStringList levels = m_mes.licenceLevels(mes.mid(3, 3), day);
        const QString level = mes.left(1);
        return !levels.isEmpty()
            && std::all_of(levels.begin(), levels.end(), [&](const QString &l) { return l == level; })
            && mes.mid(6, 1) == m_ageGroup;
    }

    Listing &m_listing;
    const CheckSelection &m_selection;
    const CheckDirectory &m_directory;
    const MesDirectory &m_mes;
    QString m_operator;
    QString m_ageGroup;
    bool m_lastServiceTested = false;
};

// Service lines rendered before 2007, by card.
void listOldServices(Listing &listing, const CheckSelection &selection)
{
    // Lines with invalid dates never count as old.
    const auto old = [](const CheckLine &l) { return l.rendered.isValid() && l.rendered < oldestService; };
    for (qsizetype i : selection.linesInOrder(
             old, [](const CheckLine &a, const CheckLine &b) { return a.cardOrder < b.cardOrder; })) {
        const CheckLine &l = selection.lines()[i];
        const CheckCoupon &c = selection.couponOf(l);
        listing.writeLine(CheckText::patient(c) + QStringLiteral(" № карты ") + c.card
            + QStringLiteral(" даты обр ' услуга ") + l.serviceCode + QStringLiteral("  ")
            + date(l.rendered));
    }
}

} // namespace

QString paymentCheckCaption(PaymentCheck check)
{
    // Any value other than Budget gets the caption of the paid and other kinds.
    return check == PaymentCheck::Budget ? QStringLiteral("Проверка на ошибки бюджет")
                                         : QStringLiteral("Проверка ошибок по платным, ДМС и другим");
}

QString paymentCheckListingName(PaymentCheck check)
{
    return check == PaymentCheck::Budget ? QStringLiteral("статалоныбюд.prn")
                                         : QStringLiteral("статалоныдр.prn");
}

QStringList paymentKindsOf(PaymentCheck check)
{
    using namespace CodedValues;
    if (check == PaymentCheck::Budget)
        return { QLatin1String(paymentBudget) };
    return { QLatin1String(paymentPaid), QLatin1String(paymentVoluntary), QLatin1String(paymentOther) };
}

MesDirectory MesDirectory::load(const TableSet &db)
{
    MesDirectory d;
    // Only licences whose `Mz` is '2' or '3' are loaded, in the table's row order, which
    // `licenceLevels` relies on.
    QSqlQuery l = db.exec(QStringLiteral("SELECT \"ShSp\", \"Urov\", \"D_na\", \"D_k\" FROM \"licen\""
                                         " WHERE \"Mz\" = '2' OR \"Mz\" = '3' ORDER BY %1")
                              .arg(db.rowIdentity()));
    // Level letters become digits here; an unknown letter is stored as an empty level.
    while (l.next())
        d.m_licences[Stored::toText(l.value(0))] << Licence { levelOfLetter(Stored::toText(l.value(1))),
            Stored::toDate(l.value(2)), Stored::toDate(l.value(3)) };
    QSqlQuery m = db.exec(
        QStringLiteral("SELECT \"Mkb\", \"Mes\" FROM \"amb_mes\" ORDER BY %1").arg(db.rowIdentity()));
    while (m.next())
        d.m_mes[Stored::toText(m.value(0)).toUpper()] << Stored::toText(m.value(1));
    return d;
}

QStringList MesDirectory::licenceLevels(const QString &specialty, const QDate &day) const
{
    QStringList levels;
    QString level;
    for (const Licence &l : m_licences.value(specialty)) {
        // Licences with any invalid date, or not covering the day, are skipped.
        if (!day.isValid() || !l.from.isValid() || !l.to.isValid() || l.from > day || l.to < day)
            continue;
        // An empty level repeats the last level seen for the specialty. For example, stored levels
        // "4", "", "5" give "4", "4", "5"; a leading empty level stays empty.
        if (!l.level.isEmpty())
            level = l.level;
        levels << level;
    }
    return levels;
}

QStringList MesDirectory::mesOf(const QString &diagnosis) const
{
    return m_mes.value(diagnosis.toUpper());
}

void writePaymentCheckListing(const QString &path, const CheckSelection &selection,
    const CheckDirectory &directory, const MesDirectory &mes)
{
    using namespace CouponSections;
    Listing listing(path);
    // The coupon walk comes first, followed by the remaining sections in this fixed order.
    PaymentCouponWalk(listing, selection, directory, mes).run();
    listServiceDoubles(listing, selection, directory, DoctorScope::All);
    listRepeatVisits(listing, selection, directory);
    listOldServices(listing, selection);
    listSickLeaves(listing, selection);
    listing.finish();
}

PaymentCheckOutcome runPaymentCheck(const TableSet &db, const PaymentCheckRequest &request)
{
    // The period is checked before anything is read from the database.
    request.period().requireComplete();
    PaymentCheckOutcome outcome;
    // The file name depends only on the check kind, so each run of the same kind targets the same
    // file in `listingDir`.
    outcome.listingPath = joinPath(request.listingDir, paymentCheckListingName(request.check));
    const CheckSelection selection
        = CheckSelection::load(db, request.from, request.to, paymentKindsOf(request.check));
    writePaymentCheckListing(
        outcome.listingPath, selection, CheckDirectory::load(db), MesDirectory::load(db));
    outcome.caption = QStringLiteral("Проверка закончена");
    return outcome;
}
