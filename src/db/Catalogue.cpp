/*
 * Turns the catalogue's compact notation into TableLayout values and serves the clinic catalogue,
 * which buildTables builds once on first use and which is looked up by name without regard to
 * case. It also keeps the fixed list of coupon tables with their archive twins and link fields,
 * and archiveTwin answers from that list.
 */
#include "db/Catalogue.h"

#include "platform/Error.h"

namespace Catalogue {

QList<TableLayout> buildTables(); // CatalogueTables.cpp

namespace {

FieldDef parseField(const QString &tableName, const QString &notation)
{
    // simplified collapses runs of spaces, so "Ogrn  T15" still yields the two words Ogrn and T15;
    // a missing or extra word throws.
    const QStringList parts = notation.simplified().split(QLatin1Char(' '));
    if (parts.size() != 2 || parts[1].isEmpty())
        throw Error(QStringLiteral("Каталог: неверное описание поля \"%1\" таблицы %2").arg(notation, tableName));
    FieldDef f;
    f.name = parts[0];
    const QChar kind = parts[1].at(0);
    switch (kind.toLatin1()) {
    case 'T':
        f.type = FieldType::Text;
        // The width is the number after T, so "T15" gives 15. A missing or non-numeric width gives
        // 0 and is rejected below; other kinds ignore whatever follows their letter.
        f.width = parts[1].mid(1).toInt();
        break;
    case 'I':
        f.type = FieldType::Integer;
        break;
    case 'S':
        f.type = FieldType::SmallInt;
        break;
    case 'F':
        f.type = FieldType::Float;
        break;
    case 'M':
        f.type = FieldType::Money;
        break;
    case 'D':
        f.type = FieldType::Date;
        break;
    case 'L':
        f.type = FieldType::Logical;
        break;
    case 'A':
        f.type = FieldType::AutoIncrement;
        break;
    default:
        throw Error(QStringLiteral("Каталог: неверный тип поля \"%1\" таблицы %2").arg(notation, tableName));
    }
    if (f.type == FieldType::Text && f.width <= 0)
        throw Error(QStringLiteral("Каталог: не задана ширина поля \"%1\" таблицы %2").arg(notation, tableName));
    return f;
}

IndexDef parseIndex(const TableLayout &layout, const QString &notation)
{
    const qsizetype colon = notation.indexOf(QLatin1Char(':'));
    // These are the words before the colon: "pk" takes no name, while "ci name" and "ci! name"
    // carry the index name as their second word.
    const QStringList head = notation.left(colon).simplified().split(QLatin1Char(' '));
    IndexDef ix;
    const QString kind = head.value(0);
    if (kind == QLatin1String("pk")) {
        ix.primary = true;
    } else if (kind == QLatin1String("ci") || kind == QLatin1String("ci!")) {
        ix.caseInsensitive = true;
        ix.delivered = kind == QLatin1String("ci!");
        ix.name = head.value(1);
    } else {
        throw Error(
            QStringLiteral("Каталог: неверное описание индекса \"%1\" таблицы %2").arg(notation, layout.name));
    }
    // Each field named after the colon must already be in the layout, or this throws. The index
    // stores the field's name as the layout declares it, not as the notation spells it.
    for (const QString &name : notation.mid(colon + 1).split(QLatin1Char(';'))) {
        const FieldDef *f = layout.field(name.trimmed());
        if (!f)
            throw Error(
                QStringLiteral("Каталог: поле %1 индекса не найдено в таблице %2").arg(name, layout.name));
        ix.fields << f->name;
    }
    return ix;
}

} // namespace

TableLayout layout(const QString &name, const QString &fields, const QStringList &indexes)
{
    TableLayout t;
    t.name = name;
    // Skipping empty and blank pieces lets a notation end with "; " or hold stray separators.
    for (const QString &notation : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!notation.trimmed().isEmpty())
            t.fields << parseField(name, notation);
    }
    // Indexes are parsed only after every field is in t, because parseIndex looks their fields up
    // there.
    for (const QString &notation : indexes)
        t.indexes << parseIndex(t, notation);
    return t;
}

const QList<TableLayout> &tables()
{
    // Built on the first call and kept for the program's life, so the pointers and references
    // handed out by find and table stay valid. A notation error surfaces on that first call.
    static const QList<TableLayout> all = buildTables();
    return all;
}

const TableLayout *find(const QString &name)
{
    for (const TableLayout &t : tables()) {
        // Returns the first table whose name matches without regard to case.
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

const TableLayout &table(const QString &name)
{
    if (const TableLayout *t = find(name))
        return *t;
    throw Error(QStringLiteral("Таблица %1 не описана в каталоге").arg(name));
}

std::span<const CouponTable> couponTables()
{
    // The coupon first, then its dependent tables in the order they are moved.
    static const CouponTable tables[] = {
        { "stat", "arxstat", "Iden" },
        { "soput", "arxsop", "Iden" },
        { "onko_sl", "arx_onko", "IDENT" },
        { "napr", "arx_napr", "IDENT" },
        { "consil", "arxcons", "IDENT" },
        { "family", "arxfam", "Iden" },
        { "recepr", "arxrec", "Iden" },
        { "usl_od", "arxusl", "Iden" },
    };
    return tables;
}

QString archiveTwin(const QString &liveTable)
{
    for (const CouponTable &t : couponTables()) {
        // Only live names match, so an archive name such as "arxstat" yields an empty string.
        if (liveTable.compare(QLatin1String(t.work), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(t.archive);
    }
    return {};
}

} // namespace Catalogue
