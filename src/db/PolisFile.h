#pragma once

#include "platform/Dbf.h"
#include "platform/Ntx.h"

#include <QDate>
#include <QStringList>
#include <optional>

class PolicyKey;

// The layout of the insured population file polis.dbf, of its indexes and of
// the insurers' files it is rebuilt from (same fields, any order).
namespace PolisLayout {

QList<DbfField> fields();       // the 31 fields of polis.dbf, in their order
QString fileName();             // "polis.dbf"
QStringList insurerFileNames(); // "polis2778.dbf", "polis2779.dbf", "polis2989.dbf"
QString policyIndexName();      // "SnPol.ntx", on SERIA+NUMBER
QString policyIndexExpression();
QString nameIndexName(); // "Fio.ntx", on FAMILY+NAME
QString nameIndexExpression();
// Error naming the file and the field when a field is missing or differs in type or width.
void check(const DbfTable &table);

} // namespace PolisLayout

// A person of the population file, with the fields coupon entry reads.
struct PolisPerson
{
    quint32 recno = 0;
    QString seria, number, numberA, family, name, father, sex, birthday, socium, ils;
    QString district, city, street, house, courp, flat, gor, shCompany;

    QString sexLetter() const { return sexLetterOf(sex); }
    QDate birthDate() const { return birthDateOf(birthday); }
    QString clinicSocialCode() const { return clinicSocialCodeOf(socium); }

    // "Ж" is female; anything else is male ("М").
    static QString sexLetterOf(const QString &sex);
    // BIRTHDAY is dd.mm.yyyy; blank first two characters mean only the year is
    // known, and the date is 31 December of it. Invalid when it does not read.
    static QDate birthDateOf(const QString &birthday);
    // SOCIUM in the clinic's social status codes; empty when it has none.
    static QString clinicSocialCodeOf(const QString &socium);
};

// polis.dbf of a database directory opened with its SnPol.ntx, as coupon entry uses it.
class PolisFile
{
public:
    explicit PolisFile(const QString &dbDir);

    const DbfTable &table() const { return m_table; }
    std::optional<PolisPerson> find(const PolicyKey &key) const;
    PolisPerson person(quint32 recno) const;
    // Writes the card number into NUMBERA of the record, in place.
    void setCardNumber(quint32 recno, const QString &cardNumber);

    struct IndexCounts
    {
        quint32 policyKeys = 0;
        quint32 nameKeys = 0;
    };
    // Builds SnPol.ntx and Fio.ntx beside polis.dbf of the directory.
    static IndexCounts buildIndexes(const QString &dbDir);

private:
    DbfTable m_table;
    NtxIndex m_policyIndex;
};

// polis.dbf of a database directory opened with its Fio.ntx, to find people by name.
class PolisNames
{
public:
    explicit PolisNames(const QString &dbDir);

    const DbfTable &table() const { return m_table; }
    // The live records of that FAMILY and NAME (each blank-padded to its width), in key order.
    QList<quint32> namesakes(const QString &family, const QString &name) const;

private:
    DbfTable m_table;
    NtxIndex m_index;
    int m_family;
    int m_name;
};
