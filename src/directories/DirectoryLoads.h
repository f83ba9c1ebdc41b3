#pragma once

#include "platform/Feedback.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class TableSet;

// "Печать" of the specialties: from row 7 of "спец", one row per spez row
// by Name_st, into <start>/Отчеты/спец.xlsx. Returns the workbook's path.
QString printSpecialties(const TableSet &db, const QString &startDir, Feedback &feedback = Feedback::none());

// The loads of the small directories. Each reads and checks its whole file
// first (the file, its fields, its dates, no two records of one key of the
// target) and then writes in one transaction: a bad file changes nothing.
// They return the number of rows written.
int loadSpecialties(
    const TableSet &db, const QString &dir, Feedback &feedback = Feedback::none()); // sp_new, appended
int loadTerritories(
    const TableSet &db, const QString &dbDir, Feedback &feedback = Feedback::none()); // TERR replaces Terr
int loadInsurers(const TableSet &db, const QString &dbDir,
    Feedback &feedback = Feedback::none()); // COMPANY replaces Compan
// The first territory by code; empty when there is none.
QString firstTerritory(const TableSet &db);

// The non-working days: a day already in the list is refused naming it.
void addHoliday(const TableSet &db, const QDate &day);
void deleteHoliday(const TableSet &db, const QDate &day); // Error when it is not in the list

// The war veterans list: each person of the file edited in place (by
// surname, name, patronymic and birth date) or appended.
int loadVeterans(const TableSet &db, const QString &file, Feedback &feedback = Feedback::none());
void clearVeterans(const TableSet &db);
QString veteransCountText(const TableSet &db); // "справочник пустой" or N + " записей"

// The working citizens list: emptied, then filled from the file (names in
// capitals, the policy split at its first blank, D_obnov the file's date).
int loadWorkers(const TableSet &db, const QString &file, Feedback &feedback = Feedback::none());
QString workersCountText(const TableSet &db); // "справочник пустой" or "загружен файл от ..."

// The searches of the person windows and their field rules.
enum class SearchBy { Name, Policy, Card, Snils };

struct PersonSearch
{
    SearchBy by = SearchBy::Name;
    QString first;  // surname, series, card or SNILS
    QString second; // name or number
};

// The orders of a person list by the indexes of its searches (expressions
// for TableRowSource and positionInOrder).
struct PersonOrders
{
    QStringList byName, byPolicy, bySnils;
    QStringList of(SearchBy by) const;
};
PersonOrders veteranOrders();
PersonOrders workerOrders();

namespace RegistrySearch {
QString leaveFirst(SearchBy by, const QString &text);
QString leaveSecond(SearchBy by, const QString &text);
QString leaveSeries(const QString &series, const QString &number); // the series once the number is left
// The registry's row (its identity) the search selects; none when nothing is found.
std::optional<QVariant> find(const TableSet &db, const PersonSearch &search);
} // namespace RegistrySearch

namespace VeteranSearch {
QString leaveFirst(SearchBy by, const QString &text);
QString leaveSecond(SearchBy by, const QString &text);
QString leaveSeries(const QString &series, const QString &number);
std::optional<QVariant> find(const TableSet &db, const PersonSearch &search);
} // namespace VeteranSearch

namespace WorkerSearch {
QString leaveName(const QString &text); // every one of the 27 letters upper-cased
std::optional<QVariant> find(const TableSet &db, const PersonSearch &search);
} // namespace WorkerSearch

// "Проверка полиса иногородних": the policies of non-residents without
// leading zeros in series and number. A rewrite that would give two rows
// one key is refused naming both, and nothing changes. Returns the rows changed.
int fixNonResidentPolicies(const TableSet &db, Feedback &feedback = Feedback::none());
