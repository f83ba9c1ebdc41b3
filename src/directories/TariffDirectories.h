#pragma once

#include "directories/DatedLoad.h"
#include "platform/GridQuery.h"

#include <QDate>
#include <QString>
#include <QStringList>

class TableSet;

// The directories of services and visits with their tariffs: OMS (fys from
// FYS.DBF), budget (fysb from FYSB.DBF), paid services (fyspl from FYS.DBF,
// without tariffs) and the war veterans' supplement (fysv from FYSV.DBF).
enum class TariffKind { Oms, Budget, Paid, Veterans };

// "oms", "budget", "paid", "veterans"; Error for any other word.
TariffKind tariffKindNamed(const QString &word);
QString tariffTable(TariffKind kind);

// The file, the records and the fields a kind loads. OMS remarks on a
// federal code that begins with a Cyrillic А or В ("Не та буква " + code).
DirectorySource tariffSource(TariffKind kind);

// The dated load of OMS, budget and paid services (planDatedLoad with the kind's source).
DatedLoadPlan planTariffLoad(
    const TableSet &db, TariffKind kind, const QDate &date, Feedback &feedback = Feedback::none());

// The veterans' supplement: every record of FYSV.DBF appended to fysv,
// without date or filter, in one transaction; returns the count.
int loadVeteranTariffs(const TableSet &db, Feedback &feedback = Feedback::none());

// The rows of the kind's grid: every field of its table.
GridQuery tariffGrid(TariffKind kind);

// "Загружены справочники на дату": each distinct Da_n of fys ascending and two
// blanks, in a first line until it holds more than 244 characters, the rest in
// a second line (empty when there is none).
QStringList loadedTariffDates(const TableSet &db);
// The same over the Da_n of another dated table.
QStringList loadedDirectoryDates(const TableSet &db, const QString &table);

// "Печать": the rows with Da_n on or after the date, by Kod_usl and Da_n,
// written from row 7 of "spfys" into <start>/Отчеты/spfys.xlsx in the kind's
// columns. Returns the workbook's path.
QString printTariffDirectory(const TableSet &db, const QString &startDir, TariffKind kind, const QDate &date,
    Feedback &feedback = Feedback::none());
