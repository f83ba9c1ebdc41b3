/*
 * Finds the patient for a coupon draft and fills the draft's fields. byPolicy looks in polis.dbf
 * first (opened on first use by polis()), then in the register table registrat, and records in the
 * draft whether the patient was found. byCardNumber acts only when byPolicy left the draft
 * unidentified, and it uses the typed policy text byPolicy stored, so it must follow byPolicy.
 * fillFromRegister copies one registrat row into the draft, and splitDocument splits stored
 * document text into series and number.
 */
#include "entry/PatientIdentification.h"

#include "db/CodedValues.h"
#include "db/PolisFile.h"
#include "entry/CouponDraft.h"
#include "entry/EntryDirectory.h"
#include "entry/FieldRules.h"
#include "db/PolicyKey.h"
#include "platform/TableSet.h"

#include <QStringList>

namespace {

// A null column gives nullopt, so an absent code stays distinct from a stored 0.
std::optional<int> optionalCode(const QVariant &v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toInt();
}

// A population record always counts as local: the territory is set to the local code and
// nonResident is cleared. The social status is taken only when it is non-empty and exists in the
// directory; otherwise the draft keeps its previous value.
void fillFromPopulation(CouponDraft &d, const PolisPerson &p, const EntryDirectory &directory)
{
    d.foundInPopulation = true;
    d.populationRecord = p.recno;
    d.snils = p.ils;
    d.cardNumber = p.numberA;
    d.fam = p.family;
    d.im = p.name;
    d.ot = p.father;
    d.sex = p.sexLetter();
    d.birth = p.birthDate();
    d.district = p.district;
    d.city = p.city;
    d.street = p.street;
    d.house = p.house;
    d.block = p.courp;
    d.flat = p.flat;
    d.townOrVillage = p.gor;
    const QString social = p.clinicSocialCode();
    if (!social.isEmpty() && directory.socialStatusExists(social))
        d.social = social;
    d.nonResident = false;
    d.territory = QLatin1String(CodedValues::localTerritory);
    d.insurer = p.shCompany;
}

} // namespace

PatientIdentification::PatientIdentification(
    const TableSet &db, const EntryDirectory &directory, const QString &dbDir)
    : m_db(db)
    , m_directory(directory)
    , m_dbDir(dbDir)
{
}

PatientIdentification::~PatientIdentification() = default;

// The file is opened on the first call and kept for the object's lifetime.
PolisFile &PatientIdentification::polis()
{
    if (!m_polis)
        m_polis = std::make_unique<PolisFile>(m_dbDir);
    return *m_polis;
}

Identification PatientIdentification::byPolicy(CouponDraft &d, const QString &series, const QString &number)
{
    // Only these markers are reset. The patient's name, address and other fields keep their
    // earlier values until a source overwrites them.
    d.insurer.clear();
    d.foundInPopulation = false;
    d.populationRecord = 0;
    d.unidentified = false;
    const PolicyKey key(series, number);
    d.typedSeries = key.typedSeries();
    d.typedNumber = key.typedNumber();
    // The typed series and number are stored even when empty, but policySeries and policyNumber
    // are left untouched on this path.
    if (key.isEmpty()) {
        d.unidentified = true;
        return { Identification::NoPolicy, QStringLiteral("Полис отсутствует") };
    }
    d.policySeries = key.series();
    d.policyNumber = key.number();

    if (const std::optional<PolisPerson> person = polis().find(key)) {
        fillFromPopulation(d, *person, m_directory);
        return { Identification::Population, QString() };
    }
    const QString notInPopulation = QStringLiteral("Такого полиса нет в базе застрахованных нет");
    const QString text = CouponDraft::policyText(d.typedSeries, d.typedNumber);
    // The register is searched by the policy text as typed, not by the normalised key. With LIMIT
    // 1, the first row in SNPOL, NubKar order is taken. Sex is converted through sexLetterOf on
    // this path.
    if (fillFromRegister(d, QStringLiteral("SNPOL = ? ORDER BY SNPOL, NubKar"), { text }, false))
        return { Identification::Register, notInPopulation };
    d.unidentified = true;
    return { Identification::Nowhere, notInPopulation };
}

bool PatientIdentification::byCardNumber(CouponDraft &d)
{
    // A patient already identified is not looked up again, so the card number never overrides an
    // earlier match.
    if (!d.unidentified)
        return false;
    const QString text = CouponDraft::policyText(d.typedSeries, d.typedNumber);
    if (!fillFromRegister(d, QStringLiteral("SNPOL = ? AND NubKar = ?"), { text, d.cardNumber }, true))
        return false;
    d.unidentified = false;
    return true;
}

bool PatientIdentification::fillFromRegister(
    CouponDraft &d, const QString &where, const QVariantList &params, bool sexAsStored)
{
    // The caller's condition is pasted after "WHERE ", so its placeholders must match params in
    // count and order.
    QSqlQuery q
        = m_db.exec(QStringLiteral("SELECT Snils, NubKar, Family, Name, Father, Sex, Dr, District, City,"
                                   " Street, House, Gourp, Flat, G_S, Pasp, C_DOC, ShTerr, ShKomp, C_NASP,"
                                   " C_STR, C_GR, Region, M_Work, d_na, d_ko, O_Sl FROM registrat WHERE ")
                + where + QStringLiteral(" LIMIT 1"),
            params);
    if (!q.next())
        return false;
    auto text = [&](int i) { return Stored::toText(q.value(i)); };
    d.snils = text(0);
    d.cardNumber = text(1);
    d.fam = text(2);
    d.im = text(3);
    d.ot = text(4);
    d.sex = sexAsStored ? text(5) : PolisPerson::sexLetterOf(text(5));
    d.birth = Stored::toDate(q.value(6));
    d.district = text(7);
    d.city = text(8);
    d.street = text(9);
    d.house = text(10);
    d.block = text(11);
    d.flat = text(12);
    d.townOrVillage = text(13);
    NonResidentData &n = d.nonResidentData;
    // The document type is read before the split because the split depends on it. A null type is
    // passed as 0.
    n.documentType = optionalCode(q.value(15));
    splitDocument(text(14), n.documentType.value_or(0), &n.documentSeries, &n.documentNumber);
    d.territory = text(16);
    // nonResident follows from the register's territory, unlike the population path, which always
    // sets it to false.
    d.nonResident = d.territory != QLatin1String(CodedValues::localTerritory);
    d.insurer = text(17);
    n.settlement = optionalCode(q.value(18));
    n.streetType = optionalCode(q.value(19));
    n.citizenship = text(20);
    n.residence = text(21);
    n.workPlace = text(22);
    n.policyFrom = Stored::toDate(q.value(23));
    n.policyTo = Stored::toDate(q.value(24));
    // The document case is taken only on the card-number path, and only when the stored value is
    // non-empty.
    if (sexAsStored && !text(25).isEmpty())
        d.documentCase = text(25);
    return true;
}

void PatientIdentification::splitDocument(
    const QString &pasp, int documentCode, QString *series, QString *number, PassportSplit passport)
{
    // "45 10 123456" gives left(5) = "45 10" and mid(5) = " 123456", so after trimming the result
    // is "45 10" and "123456".
    if (documentCode == FieldRules::passportOfRussia && passport == PassportSplit::FirstFive) {
        const QString text = pasp.trimmed();
        *series = text.left(5).trimmed();
        *number = text.mid(5).trimmed();
        return;
    }
    if (documentCode == FieldRules::passportOfRussia) {
        // "45 10 123456" splits into three groups, giving "45 10" and "123456". The number is cut
        // to 10 characters, and with fewer than three groups it is empty.
        const QStringList groups = pasp.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        *series = groups.mid(0, 2).join(QLatin1Char(' '));
        *number = groups.value(2).left(10);
        return;
    }
    // "АБ 123456" gives "АБ" and "123456". With no blank, the series is empty and the whole text
    // becomes the number.
    const qsizetype blank = pasp.indexOf(QLatin1Char(' '));
    *series = blank < 0 ? QString() : pasp.left(blank);
    *number = blank < 0 ? pasp : pasp.mid(blank + 1);
}
