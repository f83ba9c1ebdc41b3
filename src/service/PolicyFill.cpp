/*
 * Fills coupon fields from polis.dbf and fills blank registry records from their coupons.
 * fillFromPolicy reads every coupon in Iden order and finds namesakes by surname and first name
 * through PolisNames. It takes the first namesake with a matching patronymic and birth date, and
 * PersonReader overwrites the coupon's fields with that person's nonblank values. Only coupons
 * that differ afterwards are collected, and they are written in batches once the reading cursor is
 * closed. fillRegistry does its work in one UPDATE inside a write transaction.
 */
#include "service/PolicyFill.h"

#include "db/PolisFile.h"
#include "platform/Error.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"
#include "service/Batches.h"

#include <QDir>

namespace {

struct PolicyFields
{
    qint64 iden = 0;
    QString ss, gs, adres, soc;

    // The defaulted comparison includes iden, but before and after share it, so a coupon counts as
    // changed only when one of its field values differs.
    bool operator==(const PolicyFields &) const = default;
};

// The fields a person of the file gives, each only when it is not empty.
class PersonReader
{
public:
    // Field numbers are looked up once here and reused for every record.
    explicit PersonReader(const DbfTable &table)
        : m_table(table)
        , m_father(table.requireField(u"FATHER"))
        , m_birthday(table.requireField(u"BIRTHDAY"))
        , m_ils(table.requireField(u"ILS"))
        , m_gor(table.requireField(u"GOR"))
        , m_socium(table.requireField(u"SOCIUM"))
    {
        for (const char16_t *name : { u"DISTRICT", u"CITY", u"STREET", u"HOUSE", u"COURP", u"FLAT" })
            m_address << table.requireField(name);
    }

    // The first of the records with that patronymic and birthday, when any.
    std::optional<quint32> first(const QList<quint32> &recnos, const QString &father, const QString &birthday) const
    {
        for (quint32 recno : recnos) {
            const DbfRecord r = m_table.record(recno);
            // m_text is a buffer reused across records; it is mutable so that first can stay
            // const.
            r.text(m_father, m_text);
            if (m_text != father)
                continue;
            r.text(m_birthday, m_text);
            if (m_text == birthday)
                return recno;
        }
        return std::nullopt;
    }

    void fill(quint32 recno, PolicyFields &coupon) const
    {
        const DbfRecord r = m_table.record(recno);
        // Ss and Gs take the value as read, untrimmed; trimming only decides whether the value
        // counts as empty.
        keep(coupon.ss, r.text(m_ils));
        keep(coupon.gs, r.text(m_gor));
        QStringList parts;
        bool any = false;
        for (int field : m_address) {
            parts << r.text(field).trimmed();
            any = any || !parts.last().isEmpty();
        }
        // Example: the parts "", "Town", "Main", "5", "", "12" give ",Town,Main,5,,12", since
        // empty parts keep their place. The joined text is cut to 100 characters, and the old
        // address stays only when all six parts are empty.
        if (any)
            coupon.adres = parts.join(u',').left(100);
        keep(coupon.soc, PolisPerson::clinicSocialCodeOf(r.text(m_socium)));
    }

private:
    static void keep(QString &field, const QString &value)
    {
        if (!value.trimmed().isEmpty())
            field = value;
    }

    const DbfTable &m_table;
    int m_father, m_birthday, m_ils, m_gor, m_socium;
    QList<int> m_address;
    mutable QString m_text;
};

void requireTable(const TableSet &set, const QString &folder, const QString &table)
{
    if (!set.tableExists(table))
        throw Error(QStringLiteral("В папке %1 нет таблицы %2").arg(QDir::toNativeSeparators(folder), table));
}

} // namespace

int fillFromPolicy(const TableSet &clinic, const QString &dbDir, Feedback &feedback, int batchSize)
{
    feedback.setPhase(QStringLiteral("Поиск в polis.dbf"));
    const PolisNames polis(dbDir);
    const PersonReader reader(polis.table());
    QList<PolicyFields> changed;
    {
        const auto row = clinic.cursor(QStringLiteral(
            "SELECT \"Iden\", \"Fam\", \"Im\", \"Ot\", \"Dr\", \"Ss\", \"Gs\", \"Adres\", \"Soc\" FROM \"stat\" "
            "ORDER BY \"Iden\""));
        auto text = [&](int column) { return QString::fromUtf8(row->text(column)); };
        while (row->next()) {
            const QList<quint32> namesakes = polis.namesakes(text(1), text(2));
            if (namesakes.isEmpty())
                continue;
            const std::optional<quint32> person
                = reader.first(namesakes, text(3), row->date(4).toString(QStringLiteral("dd.MM.yyyy")));
            if (!person)
                continue;
            const PolicyFields before { row->integer(0), text(5), text(6), text(7), text(8) };
            PolicyFields after = before;
            reader.fill(*person, after);
            if (!(after == before))
                changed << after;
        }
    }
    feedback.setPhase(QStringLiteral("Запись статталонов"));
    std::unique_ptr<BoundStatement> update;
    inWriteBatches(clinic, changed.size(), batchSize, feedback, [&](qsizetype i) {
        // The statement is prepared on the first call and reused for every later row.
        if (!update)
            update = clinic.boundStatement(QStringLiteral(
                "UPDATE \"stat\" SET \"Ss\" = ?, \"Gs\" = ?, \"Adres\" = ?, \"Soc\" = ? WHERE \"Iden\" = ?"));
        const PolicyFields &c = changed.at(i);
        update->bindText(0, Stored::text(c.ss, 14).toString());
        update->bindText(1, Stored::text(c.gs, 1).toString());
        update->bindText(2, Stored::text(c.adres, 100).toString());
        update->bindText(3, Stored::text(c.soc, 3).toString());
        update->bindInteger(4, c.iden);
        update->run();
    });
    // The result counts coupons with at least one changed field, not the fields themselves.
    return int(changed.size());
}

int fillRegistry(const QString &folder, Feedback &feedback)
{
    feedback.setPhase(QStringLiteral("Заполнение регистратуры"));
    const auto set = TableSet::open(folder);
    requireTable(*set, folder, QStringLiteral("stat"));
    requireTable(*set, folder, QStringLiteral("registrat"));
    // A template for a correlated subquery that selects one expression from the coupon whose Iden
    // is the registry record's Iden.
    const QString coupon = QStringLiteral("(SELECT %1 FROM \"stat\" s WHERE s.\"Iden\" = \"registrat\".\"Iden\")");
    // Example: from("Fam", 30) gives (SELECT substr(s."Fam", 1, 30) FROM "stat" s WHERE s."Iden" =
    // "registrat"."Iden"), which cuts the surname to 30 characters; Dr is copied without substr.
    auto from = [&](const char *field, int width) {
        return coupon.arg(QStringLiteral("substr(s.\"%1\", 1, %2)").arg(QLatin1String(field)).arg(width));
    };
    WriteTransaction transaction(*set);
    // EXISTS over SELECT 1 limits the update to blank records that have a coupon, so a record
    // without one is not set to the NULLs its subqueries would yield.
    QSqlQuery update = set->exec(
        QStringLiteral("UPDATE \"registrat\" SET \"Family\" = %1, \"Name\" = %2, \"Father\" = %3, \"Sex\" = %4, "
                       "\"Pasp\" = %5, \"Dr\" = %6, \"Snils\" = %7 WHERE trim(\"Family\") = '' AND EXISTS %8")
            .arg(from("Fam", 30), from("Im", 15), from("Ot", 20), from("W", 1), from("Sn_dok", 15),
                coupon.arg(QStringLiteral("s.\"Dr\"")), from("Ss", 14), coupon.arg(QStringLiteral("1"))));
    // The affected-row count is read before commit.
    const int changed = update.numRowsAffected();
    transaction.commit();
    return changed;
}
