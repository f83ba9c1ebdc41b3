#pragma once

#include "platform/EditableRows.h"

#include <QString>
#include <QStringList>
#include <memory>

class TableSet;

// What the operator may do with the rows of a directory window.
enum class GridKind {
    View,      // nothing can change
    Edit,      // cells changed, rows added and deleted in the grid
    EditAndBar // the same, with the navigation bar
};

// One of the plain directory windows: its class, caption, the word the
// command line names it by, its grid and the label beside it.
struct PlainDirectory
{
    QString window;
    QString caption;
    QString word;
    GridKind grid = GridKind::View;
    QString label;
};

const QList<PlainDirectory> &plainDirectories();
// By window class or command word, without regard to case; Error when unknown.
const PlainDirectory &plainDirectory(const QString &name);

// The rows of the window's (first) grid over the clinic database `db` and
// the dBASE files of its folder `dbDir`. A table or file that cannot be
// opened is an Error. The places of work are made when the database lacks them.
std::unique_ptr<EditableRows> openDirectoryRows(TableSet &db, const QString &dbDir, const QString &window);

// The insurers of a territory (the second grid of "Справочник страховых компаний").
std::unique_ptr<EditableRows> insurerRows(const TableSet &db, const QString &territory);
std::unique_ptr<TableRowSource> insurerSource(const TableSet &db, const QString &territory);

// The registry in one of the orders of its search.
enum class RegistryOrder { ByPolicy, ByName, ByCard };
std::unique_ptr<TableRowSource> registrySource(const TableSet &db, RegistryOrder order);
// The position of a row among the rows of a table in an order of its fields
// or expressions (then insertion): the count of the rows before it, through
// the order's index.
int positionInOrder(const TableSet &db, const QString &table, const QStringList &orderBy, const QVariant &id);
// The order's expressions, for TableRowSource and positionInOrder.
QStringList registryOrderFields(RegistryOrder order);
