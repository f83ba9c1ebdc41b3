// "Проверка данных по участникам ВОВ": veterans' coupons against the veterans list and their service lines.
#include "checks/CheckText.h"
#include "checks/OmsCheck.h"
#include "entry/FieldRules.h"
#include "platform/Listing.h"
#include "platform/TableSet.h"

namespace {

using CheckText::date;

// The listed names are normalised with the same save rules used at data entry, lower case after a
// blank, so they compare with the stored form in "Nerpen". The patronymic uses the first-name
// rule. Any matching row makes the scalar valid.
bool isVeteran(
    const TableSet &db, const QString &fam, const QString &im, const QString &ot, const QDate &birth)
{
    using FieldRules::LetterAfterBlank;
    return db
        .scalar(QStringLiteral("SELECT 1 FROM \"Nerpen\" WHERE \"FAm\" = ? AND \"Im\" = ? AND \"Ot\" = ?"
                               " AND \"Dr\" = ?"),
            { FieldRules::surnameAtSave(fam, LetterAfterBlank::Lower),
                FieldRules::firstNameAtSave(im, LetterAfterBlank::Lower),
                FieldRules::firstNameAtSave(ot, LetterAfterBlank::Lower), Stored::date(birth) })
        .isValid();
}

// Lines without doctor and nurse, and services entered under both kinds of line.
void checkVeteranLines(Listing &listing, const TableSet &db, qint64 iden, const QString &tail)
{
    // Ordering by service and then "O_s" puts rows of one service next to each other, which the
    // group scan below relies on. The row identity only breaks ties.
    QSqlQuery q = db.exec(QStringLiteral("SELECT \"K_usl\", \"O_s\", \"K_ss\", \"K_vr\" FROM \"usl_od\""
                                         " WHERE \"Iden\" = ? ORDER BY \"K_usl\", \"O_s\", %1")
                              .arg(db.rowIdentity()),
        { iden });
    QString groupService, groupKind;
    // first makes the very first row start a group even if its service is empty. Without it, the
    // empty groupService would match that row.
    bool first = true;
    while (q.next()) {
        const QString service = Stored::toText(q.value(0));
        const QString kind = Stored::toText(q.value(1));
        const bool groupStarts = first || service != groupService;
        first = false;
        // The missing doctor-and-nurse test runs on every row, whatever its group.
        if (CheckText::isBlank(Stored::toText(q.value(2))) && CheckText::isBlank(Stored::toText(q.value(3))))
            listing.writeLine(QStringLiteral(" по услуге ") + service
                + QStringLiteral(" не введен ни код врача ни м/сестры ") + tail);
        // A group's kind comes from its first row. Since rows within a service are sorted by
        // "O_s", each later row with a different kind writes a line. For example, kinds
        // "1","1","2" give one line, and "1","2","3" give two.
        if (groupStarts) {
            groupService = service;
            groupKind = kind;
        } else if (kind != groupKind) {
            listing.writeLine(QStringLiteral("услуга ") + service
                + QStringLiteral(
                    " введена и по основному диагнозу и в дополнительном обследовании участников ВОВ ")
                + tail);
        }
    }
}

} // namespace

void writeVeteranListing(const QString &path, const TableSet &db, const QDate &from, const QDate &to)
{
    Listing listing(path);
    // This takes the coupons filled within the period that carry the veteran flag "Vet" = 1.
    QSqlQuery q
        = db.exec(QStringLiteral("SELECT \"Iden\", \"Nub_k\", \"D_za\", \"D_os\", \"D_zapol\", \"Fam\","
                                 " \"Im\", \"Ot\", \"Dr\" FROM \"stat\""
                                 " WHERE \"D_zapol\" >= ? AND \"D_zapol\" <= ? AND \"Vet\" = 1"
                                 " ORDER BY \"Nub_k\", \"Iden\""),
            { Stored::date(from), Stored::date(to) });
    while (q.next()) {
        const QString fam = Stored::toText(q.value(5)), im = Stored::toText(q.value(6)),
                      ot = Stored::toText(q.value(7));
        const QDate birth = Stored::toDate(q.value(8));
        const QString coupon = Stored::toText(q.value(1)) + QStringLiteral(" дата обращения ")
            + date(Stored::toDate(q.value(2))) + QStringLiteral(" диагноз ") + Stored::toText(q.value(3))
            + QStringLiteral(" дата заполнения ") + date(Stored::toDate(q.value(4))) + QLatin1Char(' ') + fam
            + QLatin1Char(' ') + im + QLatin1Char(' ') + ot + QLatin1Char(' ') + date(birth);
        // A coupon whose patient is not in the veterans list gets one line, and its service lines
        // are skipped. Only listed patients reach checkVeteranLines.
        if (!isVeteran(db, fam, im, ot, birth))
            listing.writeLine(QStringLiteral("в файле участников ВОВ нет данных по карте ") + coupon);
        else
            checkVeteranLines(listing, db, q.value(0).toLongLong(), QStringLiteral(" по карте ") + coupon);
    }
    listing.finish();
}
