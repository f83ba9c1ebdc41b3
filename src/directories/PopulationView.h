#pragma once

#include "platform/Dbf.h"
#include "platform/Ntx.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// polis.dbf of a database directory as the population window shows it: the
// records in the order of one of its indexes (SnPol.ntx when opened), each
// read from the file when it is asked for, in the window's 23 columns.
class PopulationView
{
public:
    enum class Order { Policy, Name }; // SnPol.ntx, Fio.ntx

    explicit PopulationView(const QString &dbDir);

    static const QStringList &headings();
    // The social status text of a SOCIUM code ("09" "Пенсионер"); empty for others.
    static QString socialStatusText(const QString &code);

    Order order() const { return m_order; }
    void setOrder(Order order);
    int rowCount() const { return int(m_rows.size()); }
    quint32 recnoAt(int row) const { return m_rows[size_t(row)]; }
    // The row's values in the columns of headings().
    QStringList row(int row) const;
    const DbfTable &table() const { return m_table; }

    // The search of the window: switches to Fio.ntx and gives the row of the
    // nearest record whose FAMILY+NAME is not below the name key; empty past the end.
    std::optional<int> findName(const QString &family, const QString &name);
    // Switches to SnPol.ntx and gives the row of the record with exactly the
    // key (PolicyKey: the series blank-padded to 6, the number zero-padded to
    // 7 and then blank-padded to 16); empty when there is none.
    std::optional<int> findPolicy(const QString &series, const QString &number);

private:
    std::optional<int> rowOf(quint32 recno) const;

    QString m_dbDir;
    DbfTable m_table;
    std::optional<NtxIndex> m_policyIndex;
    std::optional<NtxIndex> m_nameIndex;
    Order m_order = Order::Policy;
    std::vector<quint32> m_rows;           // record numbers in the order's key order
    QHash<QString, QString> m_clinicNames; // mo_reestr.dbf: KOD_MO -> NAME_S
    std::vector<int> m_fields;             // the table's field of each column, -1 for the looked-up ones
};

// The search keys of the window, as the fields leave them.
namespace PopulationSearch {

// The family name with its first letter in upper case when it is one of the 27 letters.
QString family(const QString &typed);
// The series with its letters of the 27 in upper case.
QString series(const QString &typed);
// FAMILY+NAME key: with a first name, the family name blank-padded to the
// width of FAMILY before it; without one, the family name alone.
QString nameKey(const QString &family, const QString &name);

} // namespace PopulationSearch
