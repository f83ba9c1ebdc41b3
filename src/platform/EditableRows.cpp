/*
 * Turns grid text into stored values and serves an editable grid from two kinds of row source.
 * TableRowSource builds SQL over a clinic table and pages rows by LIMIT/OFFSET in an order that
 * ends with the row identity. It also rewrites a duplicate-key refusal into a readable Error.
 * DbfRowSource keeps the record numbers of accepted dBASE records and reads or writes one record
 * at a time. EditableRows caches pages of StoredRow read on demand and holds one row in edit,
 * possibly a new one spliced into the grid. After each post or delete it resets itself from the
 * source and finds the written row again.
 */
#include "platform/EditableRows.h"

#include "platform/Dbf.h"
#include "platform/Error.h"
#include "platform/GridQuery.h"
#include "platform/Money.h"
#include "platform/TableSet.h"

#include <QDir>

// ---------------------------------------------------------------- typed values

namespace {

// Tries the day-first dotted forms, then ISO, and returns the first that parses; an invalid QDate
// means none matched.
QDate typedDate(const QString &text)
{
    for (const QString &format :
        { QStringLiteral("dd.MM.yyyy"), QStringLiteral("d.M.yyyy"), QStringLiteral("yyyy-MM-dd") }) {
        const QDate d = QDate::fromString(text, format);
        if (d.isValid())
            return d;
    }
    return {};
}

// Never returns, so a case in typedValue that calls it does not fall into the next case; the
// message names the field and quotes the text as typed.
[[noreturn]] void notOfType(const FieldDef &field, const QString &typed, const QString &what)
{
    throw Error(QStringLiteral("Поле %1: \"%2\" не является %3").arg(field.name, typed, what));
}

// Gives an absent value that carries the type the field stores, so typed rows and rows read back
// hold the same variant types. Dates are absent as a string-typed value; any type not listed,
// integers included, is absent as a qlonglong.
QVariant nullOf(FieldType type)
{
    switch (type) {
    case FieldType::Text:
        return QString();
    case FieldType::Date:
        return QVariant(QMetaType::fromType<QString>());
    case FieldType::Money:
    case FieldType::Float:
        return QVariant(QMetaType::fromType<double>());
    case FieldType::Logical:
        return QVariant(QMetaType::fromType<bool>());
    default:
        return QVariant(QMetaType::fromType<qlonglong>());
    }
}

// Trims trailing zeros from the four-decimal text while keeping two decimals: "12.5000" becomes
// "12.500", then "12.50", then stops because the dot is no longer more than three places from the
// end.
QString shownMoney(const QVariant &stored)
{
    if (stored.isNull())
        return {};
    QString text = Stored::toMoney(stored).toString(); // four decimals
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 3)
        text.chop(1);
    return text;
}

} // namespace

QVariant typedValue(const FieldDef &field, const QString &typed)
{
    const QString text = typed.trimmed();
    // Text fields keep the input untrimmed and are only cut to the field width; every other type
    // works on the trimmed text, and an empty entry becomes the field's absent value.
    if (field.type == FieldType::Text)
        return Stored::text(typed, field.width);
    if (text.isEmpty())
        return nullOf(field.type);
    QString number = text;
    // Decimal commas are read as dots, so "12,5" gives 12.5 for a float or money field; the
    // integer case below parses the trimmed text without this replacement.
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    switch (field.type) {
    case FieldType::Date: {
        const QDate d = typedDate(text);
        if (!d.isValid())
            notOfType(field, typed, QStringLiteral("датой (дд.мм.гггг)"));
        return Stored::date(d);
    }
    case FieldType::Money: {
        const Money m = Money::fromString(number, &ok);
        if (!ok)
            notOfType(field, typed, QStringLiteral("суммой"));
        return Stored::money(m);
    }
    case FieldType::Float: {
        const double d = number.toDouble(&ok);
        if (!ok)
            notOfType(field, typed, QStringLiteral("числом"));
        return d;
    }
    case FieldType::Logical:
        // A logical field looks only at the first character, which must be one of the listed true
        // or false characters.
        if (QStringLiteral("1TtYyДд+").contains(text.front()))
            return Stored::logical(true);
        if (QStringLiteral("0FfNnНн-").contains(text.front()))
            return Stored::logical(false);
        notOfType(field, typed, QStringLiteral("признаком (1 или 0)"));
    default: {
        const qlonglong n = text.toLongLong(&ok);
        if (!ok)
            notOfType(field, typed, QStringLiteral("целым числом"));
        return n;
    }
    }
}

// ---------------------------------------------------------------- TableRowSource

TableRowSource::TableRowSource(const TableSet &db, const TableLayout &table, const QString &condition,
    const QVariantList &params, const QStringList &orderBy)
    : m_db(db)
    , m_table(table)
    , m_condition(condition)
    , m_params(params)
    , m_orderBy(orderBy)
{
}

QString TableRowSource::where() const
{
    // The condition is inserted into the SQL as given; its values are bound from m_params, in the
    // order its placeholders appear.
    return m_condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_condition;
}

int TableRowSource::count() const
{
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + quotedName(m_table.name) + where(), m_params)
        .toInt();
}

QList<StoredRow> TableRowSource::read(int first, int rows) const
{
    // Column 0 is the row identity and columns 1..n are the fields in layout order, which the loop
    // below relies on when it splits each result row.
    QStringList selected = { m_db.rowIdentity() };
    for (const FieldDef &f : m_table.fields)
        selected << quotedName(f.name);
    QStringList order;
    for (const QString &f : m_orderBy)
        order << f;
    // Ending the order with the row identity makes it total, so paging by OFFSET returns each row
    // once even when the ordering fields repeat.
    order << m_db.rowIdentity();
    QVariantList params = m_params;
    // LIMIT and OFFSET placeholders come after the condition's, so their values follow m_params:
    // read(200, 100) binds 100, then 200.
    params << rows << first;
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT ? OFFSET ?")
                                .arg(selected.join(QStringLiteral(", ")), quotedName(m_table.name), where(),
                                    order.join(QStringLiteral(", "))),
        params);
    QList<StoredRow> read;
    const int width = int(m_table.fields.size());
    while (q.next()) {
        StoredRow r { q.value(0), {} };
        r.values.reserve(width);
        for (int i = 0; i < width; ++i)
            r.values << q.value(i + 1);
        read << r;
    }
    return read;
}

QVariant TableRowSource::insert(const QVariantList &values)
{
    QStringList names;
    QStringList marks;
    QVariantList bound;
    for (int i = 0; i < m_table.fields.size(); ++i) {
        const FieldDef &f = m_table.fields[i];
        // A new row with no auto-increment value leaves that column out of the INSERT; an explicit
        // value is written like any other field.
        if (f.type == FieldType::AutoIncrement && values.value(i).isNull())
            continue; // the table assigns it
        names << quotedName(f.name);
        marks << QStringLiteral("?");
        bound << Stored::value(f, values.value(i));
    }
    try {
        WriteTransaction t(m_db);
        QSqlQuery q = m_db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                    .arg(quotedName(m_table.name), names.join(QStringLiteral(", ")),
                                        marks.join(QStringLiteral(", ")), m_db.rowIdentity()),
            bound);
        // RETURNING yields the new row's identity; an empty result gives an invalid id.
        const QVariant id = q.next() ? q.value(0) : QVariant();
        // Finishes the query before the commit, so no statement is left active while the
        // transaction ends.
        q.finish();
        t.commit();
        return id;
    } catch (const Error &e) {
        refused(e, values, {});
    }
}

void TableRowSource::update(const QVariant &id, const QVariantList &values)
{
    QStringList sets;
    QVariantList bound;
    for (int i = 0; i < m_table.fields.size(); ++i) {
        const FieldDef &f = m_table.fields[i];
        // Auto-increment fields are never rewritten; the id is bound last to fill the WHERE
        // placeholder after the SET list.
        if (f.type == FieldType::AutoIncrement)
            continue;
        sets << quotedName(f.name) + QStringLiteral(" = ?");
        bound << Stored::value(f, values.value(i));
    }
    bound << id;
    try {
        WriteTransaction t(m_db);
        m_db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                      .arg(quotedName(m_table.name), sets.join(QStringLiteral(", ")), m_db.rowIdentity()),
            bound);
        t.commit();
    } catch (const Error &e) {
        refused(e, values, id);
    }
}

void TableRowSource::remove(const QVariant &id)
{
    // Unlike insert and update, a failed delete does not pass through refused, so its Error
    // reaches the caller unchanged.
    WriteTransaction t(m_db);
    m_db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quotedName(m_table.name), m_db.rowIdentity()),
        { id });
    t.commit();
}

std::optional<int> TableRowSource::positionOf(const QVariant &id) const
{
    // Reads the row's own ordering values, identity last, then counts the rows within the
    // condition whose tuple compares lower. With order (name) and the row ("B", 7), the rows ("A",
    // 9) and ("B", 3) count, giving position 2.
    const QString list = (m_orderBy + QStringList { m_db.rowIdentity() }).join(QStringLiteral(", "));
    const std::optional<QSqlRecord> row
        = m_db.firstRow(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                            .arg(list, quotedName(m_table.name), m_db.rowIdentity()),
            { id });
    // A row that is not found yields -1 as a position rather than none.
    if (!row)
        return -1;
    QVariantList params = m_params;
    QStringList marks;
    for (int i = 0; i < row->count(); ++i) {
        // A null ordering value makes the SQL tuple comparison unknown, so none is returned and
        // the caller falls back to its own scan.
        if (row->value(i).isNull())
            return std::nullopt;
        params << row->value(i);
        marks << QStringLiteral("?");
    }
    const QString before = QStringLiteral("(%1) < (%2)").arg(list, marks.join(QStringLiteral(", ")));
    return m_db
        .scalar(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                .arg(quotedName(m_table.name),
                    m_condition.isEmpty() ? before : QStringLiteral("(%1) AND %2").arg(m_condition, before)),
            params)
        .toInt();
}

void TableRowSource::refused(const Error &error, const QVariantList &values, const QVariant &id) const
{
    // Only a table with a primary index gets the key message; otherwise the original error is
    // rethrown.
    auto key = std::find_if(m_table.indexes.cbegin(), m_table.indexes.cend(),
        [](const IndexDef &index) { return index.primary; });
    if (key == m_table.indexes.cend())
        throw error;
    QStringList conditions;
    QStringList named;
    QVariantList bound;
    for (const QString &name : key->fields) {
        const int i = m_table.fieldIndex(name);
        const FieldDef &f = m_table.fields[i];
        const QVariant v = Stored::value(f, values.value(i));
        // A key field without a value cannot match another row, so the original error stands.
        if (v.isNull())
            throw error;
        conditions << quotedName(f.name) + QStringLiteral(" = ?");
        bound << v;
        named << QStringLiteral("%1 = %2").arg(f.name, shownValue(f.type, v));
    }
    // On update the row's own identity is excluded, so a row that keeps its key does not count as
    // taken by itself.
    if (id.isValid()) {
        conditions << m_db.rowIdentity() + QStringLiteral(" <> ?");
        bound << id;
    }
    const bool taken
        = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                          .arg(quotedName(m_table.name), conditions.join(QStringLiteral(" AND "))),
                  bound)
              .toInt()
        > 0;
    // When no other row holds the key, the refusal had another cause and its original text is
    // kept.
    if (!taken)
        throw error;
    throw Error(QStringLiteral("Таблица %1: запись с ключом %2 уже есть")
                    .arg(m_table.name, named.join(QStringLiteral(", "))));
}

// ---------------------------------------------------------------- DbfRowSource

namespace {

// Maps dBASE type letters to field types. Numbers with decimals become floats and numbers without
// them integers; any other letter becomes text with the file's length as width.
FieldDef fieldOf(const DbfField &f)
{
    switch (f.type) {
    case 'D':
        return { f.name, FieldType::Date, 0 };
    case 'N':
    case 'F':
        return { f.name, f.decimals > 0 ? FieldType::Float : FieldType::Integer, 0 };
    case 'L':
        return { f.name, FieldType::Logical, 0 };
    default:
        return { f.name, FieldType::Text, f.length };
    }
}

// A stored value as the dBASE writer takes it.
QVariant dbfValue(const FieldDef &field, const QVariant &stored)
{
    // Dates and logicals are converted out of their stored form for the writer; other values, and
    // absent ones, pass through unchanged.
    if (stored.isNull())
        return {};
    if (field.type == FieldType::Date)
        return Stored::toDate(stored);
    if (field.type == FieldType::Logical)
        return Stored::toLogical(stored);
    return stored;
}

} // namespace

DbfRowSource::DbfRowSource(const QString &path, Accept accept)
    : m_path(path)
    , m_file(std::make_unique<DbfTable>(path))
{
    for (const DbfField &f : m_file->fields())
        m_fields << fieldOf(f);
    // Walks the records once at construction and keeps the numbers of those the filter accepts, or
    // of all when there is no filter; returning true continues the walk.
    m_file->forEach([&](const DbfRecord &r) {
        if (!accept || accept(m_fields, valuesOf(r.recno())))
            m_records << r.recno();
        return true;
    });
}

DbfRowSource::~DbfRowSource() = default;

std::optional<int> DbfRowSource::positionOf(const QVariant &id) const
{
    // Positions are indexes into m_records, so a record number not among them gives -1 and the
    // result is never none.
    return int(m_records.indexOf(id.toUInt()));
}

QVariantList DbfRowSource::valuesOf(quint32 recno) const
{
    const DbfRecord r = m_file->record(recno);
    QVariantList values;
    values.reserve(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i) {
        switch (m_fields[i].type) {
        case FieldType::Date:
            values << Stored::date(r.date(i));
            break;
        case FieldType::Float:
        case FieldType::Integer: {
            // An empty numeric becomes the field's absent value; an integer field truncates the
            // double toward zero through qlonglong.
            const std::optional<double> n = r.numeric(i);
            if (!n)
                values << nullOf(m_fields[i].type);
            else if (m_fields[i].type == FieldType::Integer)
                values << qlonglong(*n);
            else
                values << *n;
            break;
        }
        case FieldType::Logical: {
            const std::optional<bool> b = r.logical(i);
            values << (b ? Stored::logical(*b) : nullOf(FieldType::Logical));
            break;
        }
        default:
            values << r.text(i);
        }
    }
    return values;
}

QList<StoredRow> DbfRowSource::read(int first, int rows) const
{
    QList<StoredRow> read;
    // Stops at the end of m_records, so a page past the last record is shorter or empty.
    for (int i = first; i < first + rows && i < m_records.size(); ++i)
        read << StoredRow { m_records[i], valuesOf(m_records[i]) };
    return read;
}

QVariant DbfRowSource::insert(const QVariantList &values)
{
    QVariantList written;
    for (int i = 0; i < m_fields.size(); ++i)
        written << dbfValue(m_fields[i], values.value(i));
    // The new record number is appended to m_records, so the row shows last.
    const quint32 recno = m_file->appendRecord(written);
    m_records << recno;
    return recno;
}

void DbfRowSource::update(const QVariant &id, const QVariantList &values)
{
    const quint32 recno = id.toUInt();
    // Every field is rewritten, unchanged ones included.
    for (int i = 0; i < m_fields.size(); ++i)
        m_file->setValue(recno, i, dbfValue(m_fields[i], values.value(i)));
}

void DbfRowSource::remove(const QVariant &id)
{
    const quint32 recno = id.toUInt();
    // The record is only marked deleted in the file; removing it from m_records hides it and moves
    // later positions down by one.
    m_file->setDeleted(recno, true);
    m_records.removeOne(recno);
}

// ---------------------------------------------------------------- EditableRows

EditableRows::EditableRows(std::unique_ptr<RowSource> source, QList<EditColumn> columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns))
{
    setSource(std::move(source));
}

EditableRows::~EditableRows() = default;

void EditableRows::setSource(std::unique_ptr<RowSource> source)
{
    // Resolves each column to a source field by case-insensitive name before touching the model,
    // so an unknown field throws while the old source is still in place. The count is read early
    // for the same reason.
    QList<int> fieldOfColumn;
    for (const EditColumn &c : m_columns) {
        const auto &fields = source->fields();
        auto it = std::find_if(fields.cbegin(), fields.cend(),
            [&](const FieldDef &f) { return f.name.compare(c.field, Qt::CaseInsensitive) == 0; });
        if (it == fields.cend())
            throw Error(QStringLiteral("%1: поле %2 не найдено").arg(source->name(), c.field));
        fieldOfColumn << int(it - fields.cbegin());
    }
    const int count = source->count();
    beginResetModel();
    m_source = std::move(source);
    m_fieldOfColumn = fieldOfColumn;
    // Switching sources drops any row in edit without writing it.
    m_editRow = -1;
    m_inserting = false;
    m_count = count;
    m_pages.clear();
    endResetModel();
}

// Clears the cached pages and re-reads the count; callers wrap it in a model reset.
void EditableRows::forget()
{
    m_pages.clear();
    m_count = m_source->count();
}

void EditableRows::reload()
{
    const bool wasEditing = isEditing();
    beginResetModel();
    m_editRow = -1;
    m_inserting = false;
    forget();
    endResetModel();
    // editingChanged is emitted after the reset, and only if a row was in edit.
    if (wasEditing)
        Q_EMIT editingChanged(false);
}

int EditableRows::sourceRow(int row) const
{
    // Maps grid rows to source rows around a new row: with the new row at 5, grid rows 0 to 4 map
    // to themselves, 5 maps to -1, and 6 maps to source row 5.
    if (!m_inserting || row < m_editRow)
        return row;
    return row == m_editRow ? -1 : row - 1;
}

const StoredRow *EditableRows::row(int r) const
{
    if (r < 0 || r >= rowCount())
        return nullptr;
    // The row in edit shows its typed values instead of the cached ones.
    if (r == m_editRow)
        return &m_edit;
    const int s = sourceRow(r);
    // Pages start at multiples of pageSize: source row 257 is read in the page starting at 200, at
    // offset 57.
    const int first = s - s % pageSize;
    auto it = m_pages.find(first);
    if (it == m_pages.end()) {
        // Once more than 40 pages are cached, the whole cache is dropped before the new page is
        // added.
        if (m_pages.size() > 40)
            m_pages.clear();
        it = m_pages.insert(first, m_source->read(first, pageSize));
    }
    const int inPage = s - first;
    // A page shorter than expected, because the source shrank since the count, gives no row.
    return inPage < it.value().size() ? &it.value()[inPage] : nullptr;
}

int EditableRows::fieldOf(int column) const
{
    return m_fieldOfColumn.value(column, -1);
}

QVariant EditableRows::id(int r) const
{
    const StoredRow *found = row(r);
    return found ? found->id : QVariant();
}

QVariant EditableRows::stored(int r, const QString &field) const
{
    const StoredRow *found = row(r);
    if (!found)
        return {};
    const auto &fields = m_source->fields();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return found->values.value(i);
    }
    return {};
}

QString EditableRows::shown(int r, int column) const
{
    const StoredRow *found = row(r);
    const int field = fieldOf(column);
    if (!found || field < 0)
        return {};
    const QVariant &value = found->values.value(field);
    const EditColumn &c = m_columns[column];
    // A looked-up column shows the name for the trimmed value, or an empty string for an unknown
    // code.
    if (c.looksUp)
        return c.lookup.value(Stored::toText(value).trimmed());
    const FieldType type = m_source->fields()[field].type;
    return type == FieldType::Money ? shownMoney(value) : shownValue(type, value);
}

int EditableRows::rowOfId(const QVariant &id) const
{
    // Source positions count only stored rows, so they would be off while a new row is spliced in.
    // Then, or when the source gives none, the first 50000 grid rows are scanned, and pages are
    // read as needed.
    if (!m_inserting) {
        if (const std::optional<int> position = m_source->positionOf(id))
            return *position;
    }
    const int limit = std::min(rowCount(), 50000);
    for (int r = 0; r < limit; ++r) {
        if (const StoredRow *found = row(r); found && found->id == id)
            return r;
    }
    return -1;
}

QList<QStringList> EditableRows::shownRows() const
{
    QList<QStringList> rows;
    for (int r = 0; r < rowCount(); ++r) {
        QStringList texts;
        for (int c = 0; c < m_columns.size(); ++c) {
            if (!m_columns[c].hidden)
                texts << shown(r, c);
        }
        rows << texts;
    }
    return rows;
}

int EditableRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count + (m_inserting ? 1 : 0);
}

int EditableRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant EditableRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return shown(index.row(), index.column());
}

QVariant EditableRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section == m_editRow ? QStringLiteral("*") : QVariant(section + 1);
    const EditColumn &c = m_columns.value(section);
    return c.caption.isEmpty() ? c.field : c.caption;
}

Qt::ItemFlags EditableRows::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Read-only grids and read-only columns, which include every looked-up column, are not
    // editable.
    if (index.isValid() && !m_readOnly && !m_columns[index.column()].readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

bool EditableRows::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int field = fieldOf(index.column());
    // Converts the text before touching the edit state, so a bad value throws with nothing
    // changed. Moving to another row first posts the current one, which may itself throw.
    const QVariant typed = typedValue(m_source->fields()[field], value.toString());
    if (m_editRow != index.row()) {
        if (isEditing())
            post();
        const StoredRow *found = row(index.row());
        if (!found)
            return false;
        // Editing starts from a copy of the cached row, so the cache keeps the values as read
        // until post or cancel.
        m_edit = *found;
        m_editRow = index.row();
        Q_EMIT headerDataChanged(Qt::Vertical, m_editRow, m_editRow);
        Q_EMIT editingChanged(true);
    }
    m_edit.values[field] = typed;
    Q_EMIT dataChanged(index, index);
    return true;
}

int EditableRows::insertRowAt(int r)
{
    if (m_readOnly)
        return -1;
    if (isEditing())
        post();
    // An out-of-range position, -1 included, appends the new row at the end.
    if (r < 0 || r > m_count)
        r = m_count;
    StoredRow fresh;
    const auto &fields = m_source->fields();
    for (const FieldDef &f : fields) {
        // Preset values match field names exactly; every other field starts with its absent value.
        auto preset = m_newRowValues.constFind(f.name);
        fresh.values << (preset != m_newRowValues.cend() ? Stored::value(f, *preset) : nullOf(f.type));
    }
    beginInsertRows({}, r, r);
    m_edit = fresh;
    m_editRow = r;
    m_inserting = true;
    endInsertRows();
    Q_EMIT editingChanged(true);
    return r;
}

int EditableRows::post()
{
    if (!isEditing())
        return -1;
    QVariant id = m_edit.id;
    // An insert returns the new identity for rowOfId to find after the reload; an update keeps the
    // old one.
    if (m_inserting)
        id = m_source->insert(m_edit.values); // an Error leaves the row in edit
    else
        m_source->update(id, m_edit.values);
    // reload ends editing and re-reads the count, so the written row is found where the source now
    // orders it.
    reload();
    return rowOfId(id);
}

void EditableRows::cancel()
{
    if (!isEditing())
        return;
    const int r = m_editRow;
    if (m_inserting) {
        // A new row is removed from the grid; a stored row repaints from its cached values and
        // loses its asterisk.
        beginRemoveRows({}, r, r);
        m_editRow = -1;
        m_inserting = false;
        endRemoveRows();
    } else {
        m_editRow = -1;
        Q_EMIT dataChanged(index(r, 0), index(r, columnCount() - 1));
        Q_EMIT headerDataChanged(Qt::Vertical, r, r);
    }
    Q_EMIT editingChanged(false);
}

void EditableRows::deleteRow(int r)
{
    if (m_readOnly || r < 0 || r >= rowCount())
        return;
    // A row being inserted is not yet in the source, so deleting it is a cancel.
    if (r == m_editRow && m_inserting) {
        cancel();
        return;
    }
    // Deleting a stored row while another row is in edit discards that edit through the reload.
    const QVariant rowId = id(r);
    m_source->remove(rowId);
    reload();
}
