#pragma once

#include "directories/DatedLoad.h"
#include "platform/Feedback.h"

#include <QDate>
#include <QString>
#include <QStringList>

class TableSet;

// The loads of the reference directories the fund and the regional authority
// send: each reads and checks its whole file first (fields by name, numbers
// and dates readable, no key twice where the target has a key) and then
// writes in one transaction, so a bad file changes nothing.

// The clinic's OGRN: the first D_LPU row's, trimmed.
QString clinicOgrn(const TableSet &db);

// "Загрузить нозологии": nozolog replaced by the file "nozolog" of the folder.
int loadDiagnoses(const TableSet &db, const QString &dbDir, Feedback &feedback = Feedback::none());

// "Загрузить" of the clinics: each record of "mo_reestr" replaces the row of
// its KOD_MO or is appended. Returns the rows written.
int loadClinics(const TableSet &db, const QString &dbDir, Feedback &feedback = Feedback::none());

// The outcome of a load that skips the records of another clinic.
struct ForeignRecordsLoad
{
    int written = 0;
    // The label after the run: shown only when the last record belongs to
    // another clinic ("Код ОГРН ЛПУ " + own + " ОГРН в лицензии" + other).
    QString label;
};

// "Обновить лицензии": each record of "license" of the clinic edits the licen
// row of its key (OGRN, ShSp, Urov, D_na, Mz) or is appended.
ForeignRecordsLoad loadLicences(
    const TableSet &db, const QString &dbDir, Feedback &feedback = Feedback::none());

// The hidden "Загрузить " of the staff: ffiov replaced by the records of
// "FFIOV" of the folder (the current directory), Spez found by the name.
int loadStaff(const TableSet &db, const QString &dir, Feedback &feedback = Feedback::none());

// The cost of a case by specialty: the dated load of obrc.DBF into sp_obr.
DatedLoadPlan planCaseCostLoad(
    const TableSet &db, const QString &dbDir, const QDate &date, Feedback &feedback = Feedback::none());
// "Загружены справочники на дату" of sp_obr, in the two lines of the label.
QStringList loadedCaseCostDates(const TableSet &db);
// "Печать": rows with Da_n on or after the date into <start>/Отчеты/spobr.xlsx.
QString printCaseCosts(
    const TableSet &db, const QString &startDir, const QDate &date, Feedback &feedback = Feedback::none());

// "Загрузить справочник" of the modernisation tariffs: each record of
// f_tarif.dbf of the clinic edits the f_tar row of (OGRN, Sh_spez, Da_n) or is
// appended; another clinic's records are skipped, named in the label.
ForeignRecordsLoad loadModernisationTariffs(
    const TableSet &db, const QString &dbDir, Feedback &feedback = Feedback::none());
// "Загрузить справочник по дате": the dated load of the records with a price,
// another clinic's records skipped. With loadAgain false and the date already
// loaded nothing is written (written = 0).
ForeignRecordsLoad loadModernisationTariffsOn(const TableSet &db, const QString &dbDir, const QDate &date,
    bool loadAgain, Feedback &feedback = Feedback::none());

// The specialty whose service lines get the night reception sign: "0" +
// D_LPU.pr_tr of the first row in decimal.
QString nightReceptionSpecialty(const TableSet &db);
// "Выполнить": pr_tr = 1 on the service lines of coupons filled in from
// 01.08.2014 by staff of that specialty, in short write batches. Returns the
// lines marked.
int markNightReception(const TableSet &db, Feedback &feedback = Feedback::none());
