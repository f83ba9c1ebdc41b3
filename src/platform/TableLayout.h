#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Storage types of table fields.
enum class FieldType { Text, Integer, SmallInt, Float, Money, Date, Logical, AutoIncrement };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::Text;
    int width = 0; // characters, for Text only
};

struct IndexDef
{
    QString name;       // empty for the primary key
    QStringList fields; // in key order; names compare without regard to case
    bool primary = false;
    bool caseInsensitive = false;
    bool delivered
        = false; // comes with the delivered table: made with a new database, left alone by re-indexing
};

struct TableLayout
{
    QString name;
    QList<FieldDef> fields;
    QList<IndexDef> indexes;

    const FieldDef *field(const QString &fieldName) const;  // without regard to case
    int fieldIndex(const QString &fieldName) const;         // -1 when absent
    QString physicalIndexName(const IndexDef &index) const; // "<table>_<name>", "<table>_pk"
    // The layout under another table name (archive twins, copy tables).
    TableLayout renamed(const QString &newName) const;
};
