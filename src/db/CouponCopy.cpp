/*
 * Copies coupons and the rows that belong to them from one table set into another, giving each
 * coupon the target's next free key. The constructor turns each CopiedTable into a Plan whose
 * select joins a key map, copy_keys, of old and new keys with the source table. copy fills that
 * map and runs every plan: the first plan is the coupon table and the later ones its dependents.
 * Rows go either by one INSERT ... SELECT when both sides share a connection or are streamed
 * through a bound insert, while tables with a merge field are inserted or updated row by row.
 * copyRows copies a whole table without a key map.
 */
#include "db/CouponCopy.h"

#include "db/Catalogue.h"
#include "platform/Error.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"

#include <QDir>

namespace {

// Lives in keySet(): in the source when it is read directly, in the target when the source is
// attached to it, so that each plan's select can join it with the source tables.
const QString keyTable = QStringLiteral("copy_keys");
// Keys mapped by one statement: two values each, well under any engine's limit of bound values.
constexpr qsizetype KeysPerStatement = 250;

// Compares objects, not databases: two TableSet objects opened on the same database count as
// different sets.
bool sameSet(const TableSet &source, const TableSet &target)
{
    return &source == &target;
}

bool listed(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// The value of a name, found without regard to case; empty when absent.
QString valueOf(const QHash<QString, QString> &byName, const QString &name)
{
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

// The target fields a table's copy writes other than its key, each with the
// expression that gives it: a computed one, or the source field of that name.
QList<std::pair<FieldDef, QString>> copiedFields(const TableSet &source, const CopiedTable &table)
{
    if (!source.tableExists(table.source))
        throw Error(
            QStringLiteral("Нет таблицы %1 в %2").arg(table.source, QDir::toNativeSeparators(source.path())));
    const QStringList present = source.columnNames(table.source);
    QList<std::pair<FieldDef, QString>> copied;
    for (const FieldDef &f : table.target.fields) {
        // The key field is skipped because plan writes it from the key map; fields in table.empty
        // are skipped, and when table.fields is non-empty only the fields it lists are kept.
        if (f.name.compare(table.keyField, Qt::CaseInsensitive) == 0 || listed(table.empty, f.name)
            || (!table.fields.isEmpty() && !listed(table.fields, f.name)))
            continue;
        // An empty computed entry counts as none and falls back to the source column, which is
        // quoted in the source's own spelling. A target field the source lacks is left out of the
        // insert. The result follows the target's field order.
        QString expression = valueOf(table.computed, f.name);
        if (expression.isEmpty()) {
            const auto match = std::find_if(present.cbegin(), present.cend(),
                [&](const QString &p) { return p.compare(f.name, Qt::CaseInsensitive) == 0; });
            if (match == present.cend())
                continue;
            expression = QStringLiteral("s.") + quotedName(*match);
        }
        copied.append({ f, expression });
    }
    return copied;
}

QString joined(const QStringList &parts)
{
    return parts.join(QStringLiteral(", "));
}

// Gives only the column list; transfer and mergeInto append either a select or a VALUES list with
// one placeholder per field.
QString insertSql(const QString &table, const QList<FieldDef> &written)
{
    QStringList names;
    for (const FieldDef &f : written)
        names << quotedName(f.name);
    return QStringLiteral("INSERT INTO %1 (%2)").arg(quotedName(table), joined(names));
}

// A text as the target keeps it: cut to the field's width, without trailing blanks.
void bindText(BoundStatement &insert, int index, QByteArrayView text, int width)
{
    // Each character takes at least one UTF-8 byte, so a byte count within the width means the
    // character count is within it too. Otherwise the width counts characters: width 3 and "ab cd"
    // give "ab ", then "ab".
    if (text.size() <= width) { // no more characters than bytes
        insert.bindUtf8(index, text);
        return;
    }
    QString cut = QString::fromUtf8(text).left(width);
    while (cut.endsWith(QLatin1Char(' ')))
        cut.chop(1);
    insert.bindText(index, cut);
}

// The parameter index and the cursor column are the same number, so the select must list its
// columns in the order of written.
void bindValue(BoundStatement &insert, int index, const RowCursor &row, const FieldDef &field)
{
    if (field.type == FieldType::Text) {
        bindText(insert, index, row.text(index), field.width); // never NULL
        return;
    }
    if (row.isNull(index)) {
        insert.bindNull(index);
        return;
    }
    switch (field.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::AutoIncrement:
        insert.bindInteger(index, row.integer(index));
        break;
    case FieldType::Float:
    case FieldType::Money:
        insert.bindReal(index, row.real(index));
        break;
    case FieldType::Date:
        insert.bindDate(index, row.date(index));
        break;
    case FieldType::Logical:
        insert.bindInteger(index, row.logical(index) ? 1 : 0);
        break;
    case FieldType::Text:
        break;
    }
}

// Writes the rows of a select into the target table: by one statement within
// one set, else streamed from the source's connection into a prepared insert
// on the target's. Returns the rows written.
qsizetype transfer(const TableSet &source, TableSet &target, const QString &select,
    const QVariantList &values, const QString &table, const QList<FieldDef> &written,
    bool readByTarget = false)
{
    const QString insert = insertSql(table, written);
    // When the source is attached to the target, or is the target, the select runs on the target's
    // connection and the database reports how many rows were written.
    if (readByTarget || sameSet(source, target))
        return target.exec(insert + QLatin1Char(' ') + select, values).numRowsAffected();
    // One placeholder per written field; three fields give VALUES (?,?,?).
    const std::unique_ptr<BoundStatement> into = target.boundStatement(insert
        + QStringLiteral(" VALUES (%1)").arg(QStringList(written.size(), QStringLiteral("?")).join(u',')));
    const std::unique_ptr<RowCursor> rows = source.cursor(select, values);
    qsizetype count = 0;
    while (rows->next()) {
        for (int i = 0; i < written.size(); ++i)
            bindValue(*into, i, *rows, written.at(i));
        into->run();
        ++count;
    }
    return count;
}

// Used for the merge fields, which must be among the written fields: a merge field left out by
// table.fields or table.empty throws here before any row is read.
int writtenAt(const QList<FieldDef> &written, const QString &name)
{
    for (int i = 0; i < written.size(); ++i) {
        if (written.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw Error(QStringLiteral("Поле %1 не копируется").arg(name));
}

// Trims bytes, not characters, so "12  " and "12" give the same key.
QByteArray withoutTrailingBlanks(QByteArrayView text)
{
    while (text.endsWith(' '))
        text.chop(1);
    return text.toByteArray();
}

// Streams the rows of a select into the target table, a row whose key the
// target already holds overwriting that row. Returns the rows read.
qsizetype mergeInto(const TableSet &source, TableSet &target, const QString &select,
    const QVariantList &values, const CopiedTable &table, const QList<FieldDef> &written,
    QSet<QByteArray> &merged)
{
    const int keyAt = writtenAt(written, table.mergeOn);
    const int blankAt = writtenAt(written, table.mergeBlankBy);
    QStringList assignments;
    for (const FieldDef &f : written)
        assignments << quotedName(f.name) + QStringLiteral(" = ?");
    // The update assigns every written field, so an overwrite replaces the whole row, and it ends
    // in a WHERE parameter that is bound after the SET values.
    const QString update
        = QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(quotedName(table.target.name), joined(assignments));
    const std::unique_ptr<BoundStatement> insert = target.boundStatement(insertSql(table.target.name, written)
        + QStringLiteral(" VALUES (%1)").arg(QStringList(written.size(), QStringLiteral("?")).join(u',')));
    const std::unique_ptr<BoundStatement> overwriteKeyed
        = target.boundStatement(update + QStringLiteral("%1 = ?").arg(quotedName(table.mergeOn)));
    const std::unique_ptr<BoundStatement> overwriteBlank = target.boundStatement(update
        + QStringLiteral("%1 = '' AND %2 = ?")
              .arg(quotedName(table.mergeOn), quotedName(table.mergeBlankBy)));
    const std::unique_ptr<RowCursor> rows = source.cursor(select, values);
    qsizetype count = 0;
    while (rows->next()) {
        // Example: an empty key whose second field is "A1" maps to a NUL byte followed by "A1",
        // which stays apart from a real key "A1".
        const QByteArray key = withoutTrailingBlanks(rows->text(keyAt));
        const bool blank = key.isEmpty();
        // A blank key is told apart by its second field; no real key starts with NUL.
        const QByteArray mapped
            = blank ? QByteArray(1, '\0') + withoutTrailingBlanks(rows->text(blankAt)) : key;
        BoundStatement *into = insert.get();
        // The first row with a mapped key is inserted. merged belongs to the plan and keeps its
        // keys for the plan's whole life, so a later row with the same key, even one from a later
        // copy call, overwrites that row instead.
        if (merged.contains(mapped)) {
            into = blank ? overwriteBlank.get() : overwriteKeyed.get();
            const int by = blank ? blankAt : keyAt;
            // The WHERE value is the parameter after all the SET values, hence index
            // written.size().
            bindText(*into, written.size(), rows->text(by), written.at(by).width);
        } else {
            merged.insert(mapped);
        }
        for (int i = 0; i < written.size(); ++i)
            bindValue(*into, i, *rows, written.at(i));
        into->run();
        ++count;
    }
    return count;
}

// The index that finds the row a merging table's row overwrites; the set
// leaves without it.
TableLayout mergeIndexOf(const CopiedTable &table)
{
    // Copy of the target layout whose only index is "merge" on the two merge fields, so creating
    // or dropping it touches no other index of the table.
    TableLayout indexed = table.target;
    indexed.indexes = { IndexDef { QStringLiteral("merge"), { table.mergeOn, table.mergeBlankBy } } };
    return indexed;
}

} // namespace

CouponCopy::CouponCopy(const TableSet &source, TableSet &target, QList<CopiedTable> tables, CopyPath path)
    : m_source(source)
    , m_target(target)
{
    // The source is attached only when asked for, when it is a different set and when the engine
    // allows it; m_schema is then the name that qualifies the source's tables.
    if (path == CopyPath::Attached && !sameSet(source, target) && source.canAttachTo(target))
        m_schema = target.attach(source);
    try {
        // Plans are built in list order, and plan() of a table without a link reads
        // m_plans.first(), so the coupon table must come first.
        for (const CopiedTable &t : tables)
            m_plans << plan(t);
        indexMergedTables(false);
        // Keyed by the new key, so that the copies read in its order need no sort.
        keySet().createLocalTable(Catalogue::layout(keyTable, QStringLiteral("new A; old I")));
    } catch (...) {
        detach();
        throw;
    }
}

CouponCopy::~CouponCopy()
{
    try {
        // Drops the merge indexes that finish did not drop; a failure is swallowed because an
        // exception leaving a destructor would end the program.
        indexMergedTables(true);
    } catch (const Error &) {
        // a failed run's set is thrown away with its index
    }
    detach();
}

void CouponCopy::finish()
{
    indexMergedTables(true);
}

// A merging table is refused when the source is the target or is attached to it. Called from the
// constructor, this check fails before any row is copied.
void CouponCopy::indexMergedTables(bool drop)
{
    for (const Plan &p : std::as_const(m_plans)) {
        if (p.table.mergeOn.isEmpty())
            continue;
        if (!m_schema.isEmpty() || sameSet(m_source, m_target))
            throw Error(QStringLiteral("Таблица %1 сливается только при копировании в другой набор")
                            .arg(p.table.target.name));
        if (drop)
            m_target.dropIndexes(mergeIndexOf(p.table), false);
        else
            m_target.createIndexes(mergeIndexOf(p.table), false);
    }
}

void CouponCopy::detach()
{
    if (m_schema.isEmpty())
        return;
    try {
        m_target.detach(m_schema);
    } catch (const Error &) {
        // the connection goes with its set; nothing is lost
    }
    m_schema.clear();
}

// Where copy_keys lives: when the source is attached, everything is read through the target;
// otherwise the plan selects run on the source.
const TableSet &CouponCopy::keySet() const
{
    return m_schema.isEmpty() ? m_source : m_target;
}

QString CouponCopy::sourceTable(const QString &name) const
{
    return m_schema.isEmpty() ? quotedName(name) : m_schema + QLatin1Char('.') + quotedName(name);
}

// The select lists the new key first when the table has a key field, then the copied fields, in
// the order of written. A linked table joins its rows to the map by its link field, and a table
// without a link reaches its rows through the coupon rows (c) and its own through condition.
// Example with link Id: SELECT m."new", s."X" FROM "copy_keys" m CROSS JOIN "T" s WHERE s."Id" =
// m."old" ORDER BY m."new", s.<row identity>.
CouponCopy::Plan CouponCopy::plan(const CopiedTable &table) const
{
    Plan p;
    p.table = table;
    QStringList expressions;
    if (!table.keyField.isEmpty()) {
        const FieldDef *key = table.target.field(table.keyField);
        if (!key)
            throw Error(QStringLiteral("Таблица %1: нет поля %2").arg(table.target.name, table.keyField));
        p.written << *key;
        expressions << QStringLiteral("m.\"new\"");
    }
    for (const auto &[field, expression] : copiedFields(m_source, table)) {
        p.written << field;
        expressions << expression;
    }
    QString from = QStringLiteral("FROM %1 m CROSS JOIN ").arg(quotedName(keyTable));
    if (table.link.isEmpty()) {
        // Found through the coupon: the coupon table is planned first.
        const CopiedTable &coupon = m_plans.isEmpty() ? table : m_plans.first().table;
        from += QStringLiteral("%1 c CROSS JOIN %2 s WHERE c.%3 = m.\"old\" AND (%4)")
                    .arg(sourceTable(coupon.source), sourceTable(table.source), quotedName(coupon.link),
                        table.through);
    } else {
        from += QStringLiteral("%1 s WHERE s.%2 = m.\"old\"")
                    .arg(sourceTable(table.source), quotedName(table.link));
    }
    if (!table.filter.isEmpty())
        from += QStringLiteral(" AND (%1)").arg(table.filter);
    p.select = QStringLiteral("SELECT %1 %2 ORDER BY m.\"new\", s.%3")
                   .arg(joined(expressions), from, m_source.rowIdentity());
    return p;
}

// The key map of the coupons to copy: each takes the target's next key in turn.
void CouponCopy::mapKeys(const QList<qint64> &keys)
{
    const CopiedTable &coupon = m_plans.first().table;
    keySet().exec(QStringLiteral("DELETE FROM %1").arg(quotedName(keyTable)));
    const qint64 used = m_target
                            .scalar(QStringLiteral("SELECT max(%1) FROM %2")
                                        .arg(quotedName(coupon.keyField), quotedName(coupon.target.name)))
                            .toLongLong();
    qint64 next = qMax(used, m_target.counterValue(coupon.target.name)) + 1;
    m_firstNewKey = next;
    for (qsizetype first = 0; first < keys.size(); first += KeysPerStatement) {
        const qsizetype count = qMin(KeysPerStatement, keys.size() - first);
        QVariantList values;
        values.reserve(count * 2);
        for (qsizetype i = first; i < first + count; ++i)
            values << keys.at(i) << next++;
        // Full batches share one statement text, so only the last, shorter batch differs from the
        // cached one.
        keySet().execCached(
            QStringLiteral("INSERT INTO %1 (\"old\", \"new\") VALUES %2")
                .arg(quotedName(keyTable), QStringList(count, QStringLiteral("(?, ?)")).join(u',')),
            values);
    }
}

// When the source is attached, readByTarget is set so that transfer runs its INSERT ... SELECT on
// the target's connection.
qsizetype CouponCopy::copyTable(Plan &plan)
{
    if (!plan.table.mergeOn.isEmpty())
        return mergeInto(
            m_source, m_target, plan.select, plan.table.values, plan.table, plan.written, plan.merged);
    return transfer(m_source, m_target, plan.select, plan.table.values, plan.table.target.name, plan.written,
        !m_schema.isEmpty());
}

// Returns only the coupon table's row count. The coupon table's counter is synced once, after
// every plan has run.
qsizetype CouponCopy::copy(const QList<qint64> &keys)
{
    mapKeys(keys);
    const qsizetype coupons = copyTable(m_plans.first());
    for (qsizetype i = 1; i < m_plans.size(); ++i)
        copyTable(m_plans[i]);
    const CopiedTable &coupon = m_plans.first().table;
    m_target.syncCounter(coupon.target.name, coupon.keyField);
    return coupons;
}

void CouponCopy::deleteCopiedFromSource()
{
    // Walks the plans from last to first, so the coupon table, planned first, is deleted after the
    // tables linked to it; rows are chosen by the old keys of the current map.
    for (auto it = m_plans.crbegin(); it != m_plans.crend(); ++it) {
        if (it->table.link.isEmpty())
            continue; // a record found through the coupon is not the coupon's own
        m_source.exec(
            QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT \"old\" FROM %3)")
                .arg(quotedName(it->table.source), quotedName(it->table.link), quotedName(keyTable)));
    }
}

// Copies a whole table, or the rows its filter keeps, in row identity order and without a key map:
// copiedFields leaves out the table's key field, and the select has no join.
qsizetype copyRows(const TableSet &source, TableSet &target, const CopiedTable &table)
{
    QList<FieldDef> written;
    QStringList expressions;
    for (const auto &[field, expression] : copiedFields(source, table)) {
        written << field;
        expressions << expression;
    }
    const QString select
        = QStringLiteral("SELECT %1 FROM %2 s%3 ORDER BY s.%4")
              .arg(joined(expressions), quotedName(table.source),
                  table.filter.isEmpty() ? QString() : QStringLiteral(" WHERE ") + table.filter,
                  source.rowIdentity());
    return transfer(source, target, select, table.values, table.target.name, written);
}
