/*
 * Builds an outpatient card from either the coupon being entered or a saved row of stat, and
 * writes it onto the template "карта.xls". ofDraft and ofCoupon fill the same fields: the clinic
 * lines come from setClinic, and the insurer, territory and disability group names are looked up
 * in their directories by code. print takes only the finished card, so how the data was got has no
 * effect on the workbook. The two free functions chain one builder with print and return the path
 * of the saved workbook.
 */
#include "entry/OutpatientCard.h"

#include "billing/ClinicData.h"
#include "entry/CouponDraft.h"
#include "platform/Config.h"
#include "platform/Error.h"
#include "platform/TableSet.h"
#include "reports/Workbook.h"

namespace {

// All three directory lookups share this helper: the single value of the query, turned into text
// by Stored::toText.
QString lookUp(const TableSet &db, const QString &sql, const QVariantList &params)
{
    return Stored::toText(db.scalar(sql, params));
}

// The insurer is keyed by territory and insurer code together, so the same insurer code under two
// territories can give two different names.
QString insurerNameOf(const TableSet &db, const QString &territory, const QString &insurer)
{
    return lookUp(db,
        QStringLiteral("SELECT \"Name\" FROM \"Compan\" WHERE \"Kod_ter\" = ? AND \"Kod_Kom\" = ?"),
        { territory, insurer });
}

QString territoryNameOf(const TableSet &db, const QString &territory)
{
    return lookUp(db, QStringLiteral("SELECT \"Name\" FROM \"Terr\" WHERE \"Kod\" = ?"), { territory });
}

QString disabilityGroupNameOf(const TableSet &db, const QString &group)
{
    return lookUp(db, QStringLiteral("SELECT \"Name\" FROM \"inval_\" WHERE \"Sh_inv\" = ?"), { group });
}

// The card shows the territory's first word with the blank after it
// ("Самарская "); a name of one word is shown whole.
QString firstWordOf(const QString &name)
{
    // "Самарская область" has its blank at 9, so left(10) gives "Самарская " with the blank kept;
    // "Москва" has none and is returned whole.
    const qsizetype blank = name.indexOf(QLatin1Char(' '));
    return blank < 0 ? name : name.left(blank + 1);
}

// A stored "series number" text split at its last blank; without a blank it
// is the number alone.
std::pair<QString, QString> splitAtLastBlank(const QString &stored)
{
    // "АБ 123456" gives "АБ" and "123456", and "12 34 567890" gives "12 34" and "567890". With no
    // blank, lastIndexOf is -1, so left(0) makes the series empty and mid(0) keeps the whole text
    // as the number.
    const qsizetype blank = stored.lastIndexOf(QLatin1Char(' '));
    return { stored.left(qMax<qsizetype>(blank, 0)).trimmed(), stored.mid(blank + 1).trimmed() };
}

// Called by both builders, so ClinicData is loaded once for each card made.
void setClinic(OutpatientCard &card, const TableSet &db)
{
    const ClinicData clinic = ClinicData::load(db);
    card.clinicName = clinic.name;
    card.clinicAddress = clinic.address;
    card.clinicOgrn = clinic.ogrn;
}

} // namespace

OutpatientCard OutpatientCard::ofDraft(const TableSet &db, const CouponDraft &draft)
{
    OutpatientCard card;
    setClinic(card, db);
    card.cardNumber = draft.cardNumber.trimmed();
    card.insurerName = insurerNameOf(db, draft.territory, draft.insurer);
    // The parts are trimmed before joining: " АБ " and "123 " give "АБ123", the same form ofCoupon
    // builds from a stored policy.
    card.policy = draft.policySeries.trimmed() + draft.policyNumber.trimmed();
    card.benefit = draft.benefit;
    card.snils = draft.snils;
    card.documentSeries = draft.nonResidentData.documentSeries;
    card.documentNumber = draft.nonResidentData.documentNumber;
    card.fam = draft.fam;
    card.im = draft.im;
    card.ot = draft.ot;
    card.sex = draft.sex;
    card.birth = draft.birth;
    card.territoryName = firstWordOf(territoryNameOf(db, draft.territory));
    card.district = draft.district;
    card.settlement = draft.city;
    card.street = draft.street;
    card.house = draft.house;
    card.flat = draft.flat;
    card.disabilityGroupName = disabilityGroupNameOf(db, draft.disabilityGroup);
    return card;
}

OutpatientCard OutpatientCard::ofCoupon(const TableSet &db, qint64 iden)
{
    // The values below are read by column position from 0 to 13, so this SELECT list and those
    // indexes must change together.
    QSqlQuery q = db.exec(
        QStringLiteral(
            "SELECT \"Nub_k\", \"Sn_pol\", \"CKatl\", \"Ss\", \"Sn_dok\", \"Fam\", \"Im\", \"Ot\", \"W\","
            " \"Dr\", \"Adres\", \"Terr\", \"Company\", \"Inval\" FROM \"stat\" WHERE \"Iden\" = ?"),
        { iden });
    if (!q.next())
        throw Error(QStringLiteral("Статталон %1 не найден в базе статталонов").arg(iden));
    const auto text = [&q](int column) { return Stored::toText(q.value(column)); };
    OutpatientCard card;
    setClinic(card, db);
    card.cardNumber = text(0);
    // Sn_pol is stored as "series number"; splitting it and joining the parts without the blank
    // matches the policy form of ofDraft.
    const auto [policySeries, policyNumber] = splitAtLastBlank(text(1));
    card.policy = policySeries + policyNumber;
    card.benefit = text(2);
    card.snils = text(3);
    std::tie(card.documentSeries, card.documentNumber) = splitAtLastBlank(text(4));
    card.fam = text(5);
    card.im = text(6);
    card.ot = text(7);
    card.sex = text(8);
    card.birth = Stored::toDate(q.value(9));
    // Adres: district, settlement, street, house, block, flat joined by ",".
    const QStringList address = text(10).split(QLatin1Char(','));
    card.district = address.value(0);
    card.settlement = address.value(1);
    card.street = address.value(2);
    card.house = address.value(3);
    card.flat = address.value(5);
    // The Terr code is used twice, for the territory name and as the territory half of the insurer
    // key.
    card.territoryName = firstWordOf(territoryNameOf(db, text(11)));
    card.insurerName = insurerNameOf(db, text(11), text(12));
    card.disabilityGroupName = disabilityGroupNameOf(db, text(13));
    return card;
}

// setCell takes the row first, then the column; each group of fields is made bold by its template
// range after it is written.
QString OutpatientCard::print(const Config &config) const
{
    Workbook wb = Workbook::fromTemplate(config.startDir(), QStringLiteral("карта.xls"));
    wb.setCell(3, 1, clinicName);
    wb.setCell(4, 1, clinicAddress);
    wb.setCell(5, 1, QStringLiteral("ОГРН ") + clinicOgrn);
    wb.setBold(QStringLiteral("A3:A5"));
    wb.setCell(7, 1, QStringLiteral("Медицинская карта амбулаторного больного № ") + cardNumber);

    wb.setCell(9, 4, insurerName);
    wb.setCell(10, 4, policy);
    wb.setBold(QStringLiteral("D9:D10"));
    wb.setCell(11, 3, benefit);
    wb.setCell(12, 3, snils);
    wb.setCell(13, 3, documentSeries);
    wb.setCell(13, 5, documentNumber);
    wb.setBold(QStringLiteral("C11:C13"));
    wb.setBold(QStringLiteral("E13"));
    wb.setCell(14, 3, fam);
    wb.setCell(15, 3, im);
    wb.setCell(16, 3, ot);
    wb.setCell(17, 3, sex);
    // An invalid birth date leaves the template's cell as it was instead of writing an empty date.
    if (birth.isValid())
        wb.setCell(18, 3, birth);
    wb.setBold(QStringLiteral("C14:C18"));
    wb.setCell(19, 5, territoryName);
    wb.setBold(QStringLiteral("E19"));
    wb.setCell(19, 8, district);
    wb.setBold(QStringLiteral("H19"));
    wb.setCell(20, 2,
        QStringLiteral("нас.пункт ") + settlement + QStringLiteral(" ул. ") + street + QStringLiteral(" д. ")
            + house + QStringLiteral(" кв. ") + flat);
    wb.setBold(QStringLiteral("B20"));
    wb.setCell(26, 3, disabilityGroupName);
    wb.save();
    return wb.outputPath();
}

QString printOutpatientCard(const Config &config, const TableSet &db, const CouponDraft &draft)
{
    return OutpatientCard::ofDraft(db, draft).print(config);
}

QString printSavedOutpatientCard(const Config &config, const TableSet &db, qint64 iden)
{
    return OutpatientCard::ofCoupon(db, iden).print(config);
}
