#pragma once

#include "platform/Period.h"

#include <QDate>
#include <QString>

class CheckDirectory;
class CheckSelection;
class Config;
class TableSet;

// The five checks of the OMS error check form, one per button.
enum class OmsCheck {
    Coupons,        // "Проверить"
    PolicySeries,   // "Соответствие серии полиса страховой компании"
    ArchiveDoubles, // "Поиск в архиве дублей статталонов"
    NonResidents,   // "Проверка данных по иногородним"
    Veterans,       // "Проверка данных по участникам ВОВ"
};

struct OmsCheckRequest
{
    OmsCheck check = OmsCheck::Coupons;
    QDate from; // the filling dates of the period, both included
    QDate to;
    bool nurses = false; // "с проверкой м/сестер", for Coupons only
    QString listingDir;  // where the listing goes: the current directory

    Period period() const { return { from, to }; }
};

struct OmsCheckOutcome
{
    QString caption;      // the button's caption after the run
    QString listingPath;  // the text listing written
    QString workbookPath; // "ошибки.xlsx" for Coupons, else empty
};

// Whether a check needs both dates: Coupons and PolicySeries do; the others
// run with what they are given (an empty date selects nothing).
bool needsPeriod(OmsCheck check);
// The caption of the check's button and its caption after a run.
QString checkButtonCaption(OmsCheck check);
QString finishedCaption(OmsCheck check);
// The listing file of a check ("статалоны.prn", "полис.prn", ...).
QString listingFileName(OmsCheck check);

// Runs one check over the clinic database and writes its listing (and for
// Coupons the workbook "ошибки.xlsx" of the start directory). Changes no data.
// A check that needs the period and lacks a date is an Error with
// missingConditionsMessage(); docs.dbf of the database directory is read
// by NonResidents only.
OmsCheckOutcome runOmsCheck(const TableSet &db, const Config &config, const OmsCheckRequest &request);

// The checks one by one, each writing its listing at the path given.
// "Проверить", part one: the listing "статалоны.prn" of the OMS coupons selected.
void writeCouponListing(const QString &path, const TableSet &db, const CheckSelection &selection,
    const CheckDirectory &directory, const QDate &from, const QDate &to);
void writePolicySeriesListing(const QString &path, const TableSet &db, const QDate &from, const QDate &to);
void writeArchiveDoublesListing(const QString &path, const TableSet &db);
void writeNonResidentListing(
    const QString &path, const TableSet &db, const QString &dbDir, const QDate &from, const QDate &to);
void writeVeteranListing(const QString &path, const TableSet &db, const QDate &from, const QDate &to);
