/*
 * Answers the entry window's lookups: clinic settings, users and reference tables read through the
 * clinic database, plus document types and treatment outcomes read straight from dbf files in the
 * database directory. A single lookup returns an empty optional or false when no row matches.
 * Lists come back as code and text pairs with the code trimmed. Several lookups order by the row
 * identity and take the first row, so when a code repeats, the row with the lowest row identity
 * wins.
 */
#include "entry/EntryDirectory.h"

#include "db/ClinicDatabase.h"
#include "platform/Config.h"
#include "platform/Dbf.h"
#include "platform/TableSet.h"

namespace {

std::optional<QString> textOf(const QVariant &v)
{
    // An invalid value gives nullopt. Any valid value, even empty text, gives its text, so a found
    // row is told apart from a missing one.
    if (!v.isValid())
        return std::nullopt;
    return Stored::toText(v);
}

int numberOf(const DbfRecord &r, int field)
{
    // Blank or non-numeric field text gives 0 through toInt.
    return r.text(field).trimmed().toInt();
}

} // namespace

EntryDirectory::EntryDirectory(const TableSet &db, const QString &dbDir)
    : m_db(db)
    , m_dbDir(dbDir)
{
}

int EntryDirectory::clinicLevel() const
{
    // The Urov letter is trimmed and upper-cased before the comparison. Р gives 3, Г gives 4 and К
    // gives 5; anything else, including empty text, gives 0.
    const QString urov
        = Stored::toText(ClinicDatabase::clinicField(m_db, QStringLiteral("Urov"))).trimmed().toUpper();
    if (urov == QStringLiteral("Р"))
        return 3;
    if (urov == QStringLiteral("Г"))
        return 4;
    if (urov == QStringLiteral("К"))
        return 5;
    return 0;
}

QString EntryDirectory::levelPreset() const
{
    const int level = clinicLevel();
    // Level 0 gives empty text, meaning no preset. For example, Г gives "4".
    return level ? QString::number(level) : QString();
}

QString EntryDirectory::clinicOgrn() const
{
    return Stored::toText(ClinicDatabase::clinicField(m_db, QStringLiteral("OGRN")));
}

QList<EntryUser> EntryDirectory::users() const
{
    QList<EntryUser> users;
    // Users come back ordered by their number.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT N_pol, Polz FROM sp_polz ORDER BY N_pol"));
    while (q.next())
        users << EntryUser { q.value(0).toInt(), Stored::toText(q.value(1)) };
    return users;
}

std::optional<EntryUser> EntryDirectory::user(int number) const
{
    // nullopt when no sp_polz row has that number.
    const std::optional<QString> name
        = textOf(m_db.scalar(QStringLiteral("SELECT Polz FROM sp_polz WHERE N_pol = ?"), { number }));
    if (!name)
        return std::nullopt;
    return EntryUser { number, *name };
}

std::optional<QString> EntryDirectory::benefitName(const QString &code) const
{
    return textOf(
        m_db.scalar(QStringLiteral("SELECT Name_Katl FROM Kat_Lg WHERE C_Katl = ? ORDER BY %1 LIMIT 1")
                        .arg(m_db.rowIdentity()),
            { code }));
}

bool EntryDirectory::socialStatusExists(const QString &code) const
{
    return m_db.scalar(QStringLiteral("SELECT 1 FROM socium WHERE Soc = ?"), { code }).isValid();
}

std::optional<StaffMember> EntryDirectory::staffMember(const QString &code) const
{
    // The code is trimmed before the lookup. The returned member keeps the four selected columns
    // in query order.
    const std::optional<QSqlRecord> r = m_db.firstRow(
        QStringLiteral("SELECT ShFiov, Fiovi, Grypp, Spez FROM ffiov WHERE ShFiov = ?"), { code.trimmed() });
    if (!r)
        return std::nullopt;
    return StaffMember { Stored::toText(r->value(0)), Stored::toText(r->value(1)),
        Stored::toText(r->value(2)), Stored::toText(r->value(3)) };
}

namespace {

std::optional<ServiceTariff> tariffOf(const std::optional<QSqlRecord> &r)
{
    // Columns are read by position: current code, older code, Nys, Kod_sp.
    if (!r)
        return std::nullopt;
    return ServiceTariff { Stored::toText(r->value(0)), Stored::toText(r->value(1)),
        Stored::toText(r->value(2)), Stored::toText(r->value(3)) };
}

} // namespace

std::optional<ServiceTariff> EntryDirectory::tariffByCurrentCode(const QString &code) const
{
    // Several rows can share a code, so ordering by Kod_usl and Da_n and taking the first row
    // makes the choice repeatable.
    return tariffOf(
        m_db.firstRow(QStringLiteral("SELECT Kod_us_mz, Kod_usl, Nys, Kod_sp FROM fys WHERE Kod_us_mz = ?"
                                     " ORDER BY Kod_us_mz, Kod_usl, Da_n LIMIT 1"),
            { code }));
}

std::optional<ServiceTariff> EntryDirectory::tariffByOlderCode(const QString &code) const
{
    // Unlike the current-code lookup, the older code is matched through TableSet::nocase.
    return tariffOf(m_db.firstRow(QStringLiteral("SELECT Kod_us_mz, Kod_usl, Nys, Kod_sp FROM fys WHERE ")
            + TableSet::nocase(QStringLiteral("Kod_usl"))
            + QStringLiteral(" = ? ORDER BY Kod_usl, Da_n LIMIT 1"),
        { code }));
}

std::optional<ServiceTariff> EntryDirectory::veteranTariff(const QString &code) const
{
    // The veteran query selects an empty literal in the current-code position, so the returned
    // tariff has an empty current code.
    return tariffOf(m_db.firstRow(
        QStringLiteral("SELECT '', Kod_usl, Nys, Kod_sp FROM fysv WHERE Kod_usl = ? ORDER BY %1 LIMIT 1")
            .arg(m_db.rowIdentity()),
        { code }));
}

QString unknownDiagnosisMessage(const QString &code)
{
    return QStringLiteral("Диагноз %1 не найден в справочнике диагнозов").arg(code);
}

std::optional<QString> EntryDirectory::diagnosisName(const QString &code) const
{
    return textOf(m_db.scalar(QStringLiteral("SELECT Name FROM nozolog WHERE Code = ?"), { code }));
}

bool EntryDirectory::territoryExists(const QString &code) const
{
    return m_db.scalar(QStringLiteral("SELECT 1 FROM Terr WHERE Kod = ?"), { code }).isValid();
}

bool EntryDirectory::insurerExists(const QString &territory, const QString &insurer) const
{
    return m_db
        .scalar(
            QStringLiteral("SELECT 1 FROM Compan WHERE Kod_ter = ? AND Kod_Kom = ?"), { territory, insurer })
        .isValid();
}

std::optional<QString> EntryDirectory::representativeName(int code) const
{
    return textOf(
        m_db.scalar(QStringLiteral("SELECT NAIM FROM tip_delegat WHERE CODE = ? ORDER BY %1 LIMIT 1")
                        .arg(m_db.rowIdentity()),
            { code }));
}

QString EntryDirectory::defaultCitizenship() const
{
    // Returns the code of the OKSM row whose NAME11 is РОССИЯ, taking the first row by row
    // identity.
    return Stored::toText(
        m_db.scalar(QStringLiteral("SELECT KOD FROM OKSM WHERE NAME11 = 'РОССИЯ' ORDER BY %1 LIMIT 1")
                        .arg(m_db.rowIdentity())));
}

QList<DocumentType> EntryDirectory::documentTypes() const
{
    // docs.dbf is read again on every call. Column indexes are resolved by requireField before the
    // loop, and returning true keeps forEach going.
    const DbfTable docs(joinPath(m_dbDir, QStringLiteral("docs.dbf")));
    const int code = docs.requireField(u"C_DOC"), shortName = docs.requireField(u"NAIM_PFR"),
              fullName = docs.requireField(u"NAIM_FULL"), seriesMask = docs.requireField(u"SH_SER"),
              numberMask = docs.requireField(u"SH_NOM");
    QList<DocumentType> types;
    docs.forEach([&](const DbfRecord &r) {
        types << DocumentType { numberOf(r, code), r.text(shortName), r.text(fullName), r.text(seriesMask),
            r.text(numberMask) };
        return true;
    });
    return types;
}

std::optional<DocumentType> EntryDirectory::documentType(int code) const
{
    // Each call rescans the whole file, and the first matching code wins.
    for (const DocumentType &t : documentTypes()) {
        if (t.code == code)
            return t;
    }
    return std::nullopt;
}

std::optional<int> EntryDirectory::defaultDocumentType() const
{
    for (const DocumentType &t : documentTypes()) {
        // The short name is trimmed before comparison, so trailing padding from the dbf field does
        // not prevent a match.
        if (t.shortName.trimmed() == QStringLiteral("ПАСПОРТ РОССИИ"))
            return t.code;
    }
    return std::nullopt;
}

QList<TreatmentOutcome> EntryDirectory::outcomes() const
{
    const DbfTable table(joinPath(m_dbDir, QStringLiteral("isx_le.dbf")));
    const int code = table.requireField(u"IDIZ"), name = table.requireField(u"IZNAME"),
              condition = table.requireField(u"DL_USLOV");
    QList<TreatmentOutcome> list;
    table.forEach([&](const DbfRecord &r) {
        // Only rows whose DL_USLOV is "3" are kept. Codes are trimmed and names are left as
        // stored.
        if (r.text(condition).trimmed() == QStringLiteral("3"))
            list << TreatmentOutcome { r.text(code).trimmed(), r.text(name) };
        return true;
    });
    return list;
}

namespace {

// The query of a lookup list: code first, shown text second.
QString lookupQuery(EntryList list)
{
    // Each query selects the code first and the shown text second, which codedValues relies on. A
    // list value not handled in the switch gives empty query text.
    switch (list) {
    case EntryList::Districts:
        return QStringLiteral("SELECT Sh, Name FROM uchas ORDER BY Sh");
    case EntryList::SocialStatuses:
        return QStringLiteral("SELECT Soc, Name FROM socium ORDER BY Soc");
    case EntryList::Disabilities:
        return QStringLiteral("SELECT Sh_inv, Name FROM inval_ ORDER BY Sh_inv");
    case EntryList::Staff:
        return QStringLiteral("SELECT ShFiov, Fiovi FROM ffiov ORDER BY Fiovi, ShFiov");
    case EntryList::VisitResults:
        return QStringLiteral("SELECT Sh, Name FROM rez_poseh ORDER BY Sh");
    case EntryList::Traumas:
        return QStringLiteral("SELECT Sh, Name FROM travma ORDER BY Sh");
    case EntryList::WorkPlaces:
        return QStringLiteral("SELECT Sh, Name_w FROM m_work ORDER BY Name_w, Sh");
    case EntryList::Settlements:
        return QStringLiteral("SELECT CODE, NAME FROM nas_punkt ORDER BY CODE");
    case EntryList::StreetTypes:
        return QStringLiteral("SELECT CODE, NAIM FROM tip_street ORDER BY CODE");
    case EntryList::Citizenships:
        return QStringLiteral("SELECT KOD, NAME11 FROM OKSM ORDER BY NAME11, KOD");
    case EntryList::Representatives:
        return QStringLiteral("SELECT CODE, NAIM FROM tip_delegat ORDER BY CODE");
    case EntryList::ReferralClinics:
        return QStringLiteral("SELECT KOD_MO, NAME_S FROM mo_reestr ORDER BY NAME_S, KOD_MO");
    case EntryList::TerritoriesByCode:
        return QStringLiteral("SELECT Kod, Name FROM Terr ORDER BY Kod");
    case EntryList::TerritoriesByName:
        return QStringLiteral("SELECT Kod, Name FROM Terr ORDER BY Name, Kod");
    }
    return {};
}

QList<CodedValue> codedValues(QSqlQuery q)
{
    QList<CodedValue> rows;
    // The code is trimmed but the shown text is not.
    while (q.next())
        rows << CodedValue { Stored::toText(q.value(0)).trimmed(), Stored::toText(q.value(1)) };
    return rows;
}

} // namespace

QList<CodedValue> EntryDirectory::lookupList(EntryList list) const
{
    return codedValues(m_db.exec(lookupQuery(list)));
}

QList<CodedValue> EntryDirectory::insurers(const QString &territory) const
{
    // Insurers are filtered by the given territory code and ordered by insurer code.
    return codedValues(
        m_db.exec(QStringLiteral("SELECT Kod_Kom, Name FROM Compan WHERE Kod_ter = ? ORDER BY Kod_Kom"),
            { territory }));
}

QList<CodedValue> EntryDirectory::mesOf(const QString &diagnosis) const
{
    // Mes is selected twice, so both the code and the shown text are the MES value. The diagnosis
    // is trimmed before matching Mkb.
    return codedValues(m_db.exec(
        QStringLiteral("SELECT Mes, Mes FROM amb_mes WHERE Mkb = ? ORDER BY Mes"), { diagnosis.trimmed() }));
}
