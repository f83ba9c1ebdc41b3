#pragma once

#include "db/CouponCopy.h"
#include "platform/Feedback.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

class Config;
class TableSet;

// One export of coupons out of the clinic database into a table set of its
// own: the set's tables, the directories that go with the coupons, which
// coupons go, the tables of their dependent rows, and where it all goes.
struct ExportPlan
{
    QString folder;                  // the set's folder, made when missing
    QList<TableLayout> layouts;      // the set's tables, made anew without indexes, in this order
    QList<CopiedTable> directories;  // copied before the coupons
    QList<CopiedTable> couponTables; // stat first, then the tables of its dependent rows
    // The coupons exported: a condition on the columns of stat (walked in
    // the order of filling), with the values of its placeholders.
    QString selection;
    QVariantList selectionValues;
    // When given, the listing of the coupons of stat that are not exported.
    QString listingPath;
    // When given, the zip that holds the set, replaced before the set is.
    QString packagePath;
};

struct ExportRun
{
    int rows = 0; // rows of the exported stat
    bool folderCreated = false;
};

// What a period export tells when it is done.
struct PeriodExportOutcome
{
    int rows = 0;   // rows of the stat written
    QString folder; // where the set was put
    QString label;  // the result text of the window and the command
};

// "Выгрузка данных за период с " + first day + "по " + last day + "завершена".
QString periodExportDoneText(const QDate &from, const QDate &to);

// The clinic's table a set's table copies, found by name (their layouts
// differ; the fields are copied by name).
CopiedTable exportedTable(const QList<TableLayout> &layouts, const QString &name);
// The layout of a set's table by name (without regard to case); Error when absent.
const TableLayout &exportLayout(const QList<TableLayout> &layouts, const QString &name);

// The coupon table and the tables of its dependent rows that the set has,
// each row linked to its coupon by its key field, in the order they are copied.
QList<CopiedTable> exportedCoupons(const QList<TableLayout> &layouts);
// The table of a list by its target's name (without regard to case); Error when absent.
CopiedTable &tableOf(QList<CopiedTable> &tables, const QString &name);
// The tariffs (fys) still open and those that ended within the period.
CopiedTable tariffsOfPeriod(const QList<TableLayout> &layouts, const QDate &from, const QDate &to);
// The registry records (registrat) of each coupon's policy and card, found
// through the coupon.
CopiedTable couponRegistry(const QList<TableLayout> &layouts);
// The service lines (usl_od) without the additional lines of war veterans (O_s "3").
void leaveAdditionalLines(CopiedTable &lines);

// The folder a set is built in beside the set it replaces; gone with the
// build, so that a run that fails leaves nothing of its own behind.
class SetBuild
{
public:
    explicit SetBuild(const QString &folder);
    ~SetBuild();
    SetBuild(const SetBuild &) = delete;
    SetBuild &operator=(const SetBuild &) = delete;

    QString dir() const { return m_dir; }
    QString file() const;
    // Puts the built set in place of the folder's veldora.sqlite.
    void putInPlace() const;

private:
    QString m_folder;
    QString m_dir;
};

// Builds the set in a folder of its own beside the previous one and puts it
// in place of the folder's veldora.sqlite (and the package in place of the
// older one) only when it is complete, so that a failure or a cancel leaves
// the previous set and package whole. The clinic is read in short passes:
// the selection in chunks of coupons, the copy in batches of whole coupons.
// A folder that is the database directory is refused.
ExportRun runExport(const TableSet &clinic, const Config &config, const ExportPlan &plan,
    Feedback &feedback = Feedback::none());
