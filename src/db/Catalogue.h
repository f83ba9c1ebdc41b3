#pragma once

#include "platform/TableLayout.h"

#include <QList>
#include <QString>
#include <span>

// The catalogue of the clinic database: every table with its fields in order
// and its indexes. A new database is made from it, the structure upgrade and
// re-indexing follow it, and tests compare a database against it.
namespace Catalogue {

const QList<TableLayout> &tables();            // in creation order
const TableLayout *find(const QString &name);  // without regard to case; nullptr when absent
const TableLayout &table(const QString &name); // throws Error when absent

// A table of a coupon with its archive twin and the field that links its rows
// to the coupon's Iden.
struct CouponTable
{
    const char *work;
    const char *archive;
    const char *link;
};
// The coupon's own table first, then every table of its dependent rows.
std::span<const CouponTable> couponTables();

// The archive twin of a live visit table ("stat" -> "arxstat"); empty when none.
QString archiveTwin(const QString &liveTable);

// Builds a layout from the compact notation of the catalogue sources:
// fields "Iden A; Ogrn T15; Dr D" (T text(width), I integer, S smallint,
// F float, M money, D date, L logical, A autoincrement) and indexes
// "pk: Iden;O_s", "ci name: Nub_k;D_za", "ci! name: Mkb" (delivered with the table).
TableLayout layout(const QString &name, const QString &fields, const QStringList &indexes = {});

} // namespace Catalogue

namespace Catalogue {

// Layouts of the work tables that operations keep outside the clinic database
// (the scratch set of coupon entry, connection-local work tables of registers).
const QList<TableLayout> &workTables();
const TableLayout &workTable(const QString &name); // throws Error when absent

} // namespace Catalogue

namespace Catalogue {

// Layouts of the table sets that leave the clinic, without indexes, in
// creation order: the insurer data export and the OMS period export (whose
// identification package takes its stat and Family), and the period exports
// of the budget, of the other payment kinds and of every payment kind.
const QList<TableLayout> &insurerExportTables();
const QList<TableLayout> &omsPeriodExportTables();
const QList<TableLayout> &budgetPeriodExportTables();
const QList<TableLayout> &otherPaymentPeriodExportTables();
const QList<TableLayout> &allPaymentPeriodExportTables();
// The district doctors the staff directory writes into the reports folder.
TableLayout districtDoctorsTable();

// The table sets of the RMIS exchange (CatalogueRmis.cpp), whose tables bear
// the clinic's names with layouts of their own: the transfer tables the
// conversion writes (stat, usl_od, soput, recepr, family, registrat, onko_sl,
// napr, consil), and all of them with the XML work folder's ffiov and fys and
// the error table temp_xml.
const QList<TableLayout> &rmisTransferTables();
const QList<TableLayout> &rmisTables();
const TableLayout &rmisTable(const QString &name); // throws Error when absent

} // namespace Catalogue
