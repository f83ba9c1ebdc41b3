/*
 * Reads a directory's DBF file into typed columns and writes them to its target table.
 * readDirectorySource checks the mapping of file fields to target fields first, then reads every
 * record. It stores each column's values by target type, keeps a null list that is created only
 * when needed, and refuses bad numbers, bad dates and duplicate keys. DirectoryRows serves those
 * values by row, and appendDirectoryRows binds them into a prepared INSERT. writeDirectorySource
 * wraps that insert in one transaction after reading.
 */
#include "directories/DirectorySource.h"

#include "db/Catalogue.h"
#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/FundFile.h"
#include "platform/RowCursor.h"
#include "platform/TableSet.h"

#include <QDir>
#include <QHash>

namespace {

QString typeName(char type)
{
    switch (type) {
    case 'C':
        return QStringLiteral("символьное (C)");
    case 'N':
    case 'F':
        return QStringLiteral("числовое (N)");
    case 'D':
        return QStringLiteral("дата (D)");
    case 'L':
        return QStringLiteral("логическое (L)");
    default:
        return QStringLiteral("тип %1").arg(QLatin1Char(type));
    }
}

// The DBF type a target field is filled from.
bool fits(FieldType target, char source)
{
    // A Text target takes only C fields, the numeric targets N or F, and dates D; a Logical or
    // AutoIncrement target is always refused.
    switch (target) {
    case FieldType::Text:
        return source == 'C';
    case FieldType::Money:
    case FieldType::Float:
    case FieldType::Integer:
    case FieldType::SmallInt:
        return source == 'N' || source == 'F';
    case FieldType::Date:
        return source == 'D';
    case FieldType::Logical: // not filled from directory files
    case FieldType::AutoIncrement:
        return false;
    }
    return false;
}

char expectedType(FieldType target)
{
    // Used only for the error text, so every numeric target reports N.
    switch (target) {
    case FieldType::Text:
        return 'C';
    case FieldType::Date:
        return 'D';
    case FieldType::Logical:
        return 'L';
    default:
        return 'N';
    }
}

bool isBlank(QByteArrayView bytes)
{
    // A raw value made only of blanks or zero bytes counts as empty; so does a zero-length one.
    for (char c : bytes) {
        if (c != ' ' && c != '\0')
            return false;
    }
    return true;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

int DirectoryRows::column(const QString &targetField) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        // The comparison ignores case; the first match is returned, or -1 when there is none.
        if (m_fields[i].name.compare(targetField, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool DirectoryRows::isNull(int row, int column) const
{
    const Column &c = m_columns[column];
    // An empty nulls list means the column has had no null yet, so every row in it is non-null.
    return !c.nulls.isEmpty() && c.nulls[row];
}

QString DirectoryRows::text(int row, int column) const
{
    const Column &c = m_columns[column];
    if (isNull(row, column))
        return {};
    switch (c.field.type) {
    case FieldType::Text:
        return c.texts[row];
    case FieldType::Money:
        // Money is kept as whole units and rebuilt here for display.
        return Money::fromUnits(c.units[row]).toString();
    case FieldType::Date:
        return c.dates[row].toString(QStringLiteral("dd.MM.yyyy"));
    default:
        return QString::number(c.reals[row]);
    }
}

void DirectoryRows::bind(BoundStatement &statement, int row, int first) const
{
    // Column i goes to placeholder first + i; a null binds NULL whatever the field type.
    for (int i = 0; i < m_columns.size(); ++i) {
        const Column &c = m_columns[i];
        const int at = first + i;
        if (isNull(row, i)) {
            statement.bindNull(at);
            continue;
        }
        switch (c.field.type) {
        case FieldType::Text:
            statement.bindText(at, c.texts[row]);
            break;
        case FieldType::Money:
            statement.bindReal(at, Money::fromUnits(c.units[row]).toDouble());
            break;
        case FieldType::Date:
            statement.bindDate(at, c.dates[row]);
            break;
        case FieldType::Integer:
        case FieldType::SmallInt:
            // Integer targets are held as doubles while reading and truncated to integers here.
            statement.bindInteger(at, qint64(c.reals[row]));
            break;
        default:
            statement.bindReal(at, c.reals[row]);
            break;
        }
    }
}

DirectoryRows readDirectorySource(const QString &dir, const DirectorySource &source, Feedback &feedback)
{
    // Every mapping is checked before any record is read, so a wrong file layout fails before
    // reading starts.
    const TableLayout &layout = Catalogue::table(source.table);
    const DbfTable table(requireFileAnyCase(dir, source.fileName));
    const QString path = native(table.path());

    DirectoryRows rows;
    rows.m_path = table.path();
    QList<int> sourceFields;
    // Columns are added in the order of source.fields, so column c reads file field
    // sourceFields[c] and its source name is source.fields[c].source.
    for (const FieldMapping &m : source.fields) {
        const FieldDef *target = layout.field(m.target);
        if (!target)
            throw Error(QStringLiteral("Таблица %1: нет поля %2").arg(layout.name, m.target));
        const int i = table.requireField(m.source);
        const DbfField &f = table.fields()[i];
        if (!fits(target->type, f.type))
            throw Error(QStringLiteral("Файл %1: поле %2 имеет тип %3, а должно быть %4")
                            .arg(path, f.name, typeName(f.type), typeName(expectedType(target->type))));
        sourceFields << i;
        rows.m_fields << *target;
        DirectoryRows::Column c;
        c.field = *target;
        rows.m_columns << c;
    }
    QList<int> required;
    for (const QString &name : source.requiredFields)
        required << table.requireField(name);

    // The columns of the target's primary key that the file fills.
    QList<int> keyColumns;
    QStringList keyNames;
    // An explicit source key wins; otherwise the fields of the first primary index of the target
    // layout are used.
    QStringList keyFields = source.key;
    for (const IndexDef &index : layout.indexes) {
        if (index.primary && keyFields.isEmpty())
            keyFields = index.fields;
    }
    // Only key fields that the file fills take part; with none, the duplicate check below is off.
    for (const QString &name : keyFields) {
        const int c = rows.column(name);
        if (c >= 0) {
            keyColumns << c;
            keyNames << source.fields[c].source;
        }
    }
    QHash<QString, quint32> keys;

    const quint32 total = table.recordCount();
    QString buffer;
    table.forEach([&](const DbfRecord &r) {
        // Every 1000th record checks for a cancel and reports progress.
        if (r.recno() % 1000 == 0) {
            feedback.throwIfCancelled();
            feedback.setProgress(r.recno(), total);
        }
        // A record with any required field blank is skipped: it is not stored, not counted and not
        // checked for its key.
        for (int i : required) {
            if (isBlank(r.raw(i)))
                return true;
        }
        const auto bad = [&](int column, const QString &problem) {
            return Error(QStringLiteral("Файл %1, запись %2, поле %3: %4")
                             .arg(path)
                             .arg(r.recno())
                             .arg(table.fields()[sourceFields[column]].name, problem));
        };
        for (int c = 0; c < sourceFields.size(); ++c) {
            DirectoryRows::Column &col = rows.m_columns[c];
            const int f = sourceFields[c];
            bool null = false;
            switch (col.field.type) {
            case FieldType::Text:
                r.text(f, buffer);
                // Text is cut to the target width and then loses its trailing blanks; a width of 0
                // means no cut.
                if (col.field.width > 0 && buffer.size() > col.field.width)
                    buffer.truncate(col.field.width);
                while (!buffer.isEmpty() && buffer.back() == QLatin1Char(' '))
                    buffer.chop(1);
                col.texts << buffer;
                break;
            case FieldType::Money: {
                null = isBlank(r.raw(f));
                bool ok = true;
                // A blank money field stores 0 units and is marked null; exactMoney reports a
                // value that is not a number through ok.
                col.units << (null ? 0 : exactMoney(r, f, &ok).units());
                if (!ok)
                    throw bad(c, QStringLiteral("«%1» не число").arg(r.text(f).trimmed()));
                break;
            }
            case FieldType::Date:
                null = isBlank(r.raw(f));
                col.dates << (null ? QDate() : r.date(f));
                if (!null && !col.dates.back().isValid())
                    throw bad(c, QStringLiteral("«%1» не дата").arg(r.text(f).trimmed()));
                break;
            default: {
                null = isBlank(r.raw(f));
                // A blank number stores 0 and is marked null; otherwise r.numeric must return a
                // value.
                const std::optional<double> v = null ? std::optional<double>(0) : r.numeric(f);
                if (!v)
                    throw bad(c, QStringLiteral("«%1» не число").arg(r.text(f).trimmed()));
                col.reals << *v;
                break;
            }
            }
            // On the first null, the list is back-filled with false for the m_count rows already
            // stored: a null at row 3 gives three false entries then true, and from then on there
            // is one entry per row.
            if (null && col.nulls.isEmpty())
                col.nulls.resize(rows.m_count, false);
            if (!col.nulls.isEmpty())
                col.nulls << null;
        }
        if (!keyColumns.isEmpty()) {
            QStringList parts;
            for (int c : keyColumns)
                parts << rows.m_columns[c].texts.back();
            const QString key = parts.join(QChar(0x1f));
            const auto it = keys.constFind(key);
            // The message names the first record with this key and the current one.
            if (it != keys.constEnd())
                throw Error(
                    QStringLiteral("Файл %1: записи %2 и %3 с одним ключом (%4): «%5»")
                        .arg(path)
                        .arg(it.value())
                        .arg(r.recno())
                        .arg(keyNames.join(QStringLiteral(", ")), parts.join(QStringLiteral("», «"))));
            keys.insert(key, r.recno());
        }
        // m_count is raised before the remark call, so the remark sees this record at index
        // m_count - 1.
        ++rows.m_count;
        if (source.remark) {
            const QString remark = source.remark(rows, rows.m_count - 1);
            if (!remark.isEmpty())
                rows.m_remarks << remark;
        }
        return true;
    });
    feedback.setProgress(100);
    return rows;
}

int appendDirectoryRows(const TableSet &db, const DirectorySource &source, const DirectoryRows &rows,
    const QList<std::pair<QString, QDate>> &dates, Feedback &feedback, const RowFilter &accept)
{
    QStringList columns;
    for (const FieldDef &f : rows.fields())
        columns << quotedName(f.name);
    for (const auto &[field, date] : dates)
        columns << quotedName(field);
    // One ? per column: the row fields first, then the date fields.
    QStringList marks(columns.size(), QStringLiteral("?"));
    const std::unique_ptr<BoundStatement> insert
        = db.boundStatement(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(quotedName(source.table), columns.join(QStringLiteral(", ")),
                                    marks.join(QStringLiteral(", "))));
    const int first = int(rows.fields().size());
    // The date values are the same for every row, so they are bound once at positions after the
    // row fields; rows.bind rebinds only positions 0 to first - 1.
    for (int i = 0; i < dates.size(); ++i)
        insert->bindDate(first + i, dates[i].second);
    int written = 0;
    for (int row = 0; row < rows.count(); ++row) {
        if (row % 1000 == 0) {
            feedback.throwIfCancelled();
            feedback.setProgress(row, rows.count());
        }
        // A refused row is skipped and not counted; the filter receives the row index.
        if (accept && !accept(row))
            continue;
        rows.bind(*insert, row);
        insert->run();
        ++written;
    }
    feedback.setProgress(100);
    return written;
}

int writeDirectorySource(
    const TableSet &db, const DirectorySource &source, const QString &dir, bool replace, Feedback &feedback)
{
    feedback.setPhase(source.fileName);
    const DirectoryRows rows = readDirectorySource(dir, source, feedback);
    // Reading happens before the transaction opens, so a bad file leaves the table untouched even
    // when replace is set.
    WriteTransaction t(db, { source.table });
    if (replace)
        db.exec(QStringLiteral("DELETE FROM %1").arg(quotedName(source.table)));
    const int written = appendDirectoryRows(db, source, rows, {}, feedback);
    feedback.throwIfCancelled();
    t.commit();
    return written;
}

void clearDirectory(TableSet &db, const QString &table)
{
    WriteTransaction tx(db, { table });
    db.exec(QStringLiteral("DELETE FROM %1").arg(quotedName(table)));
    tx.commit();
}
