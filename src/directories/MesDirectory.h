#pragma once

#include "platform/Feedback.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class TableSet;

// What a MES load did: the rows added to each table and the lines of the
// listing "mes.prn" after its first (each code already present unchanged).
struct MesLoad
{
    int mes = 0, treatment = 0, diagnosis = 0;
    QStringList present;
};

// "ЗагрузитьМЭСы": the MES of AmbMes.dbf with their ICD-10 codes (AmbMKB.dbf,
// ranges over nozolog, groups, prefixes over nozolog.DBF) and services
// (AmbLech.dbf, AmbDiag.dbf) of the database directory added to amb_mes,
// usl_lec and usl_diag where their keys are not yet present; existing rows are
// never changed. The indexes Did.ntx, Dil.ntx, Dimkb.ntx and CODN.ntx are built
// beside the files, the listing written into listingDir. All five files are
// read and checked before one transaction writes.
MesLoad loadMes(const TableSet &db, const QString &dbDir, const QString &listingDir,
    Feedback &feedback = Feedback::none());

// The search of the MES window: the text as the field leaves it, and the
// amb_mes row found (its identity): the nearest Mkb at or after the text, or
// the Mes equal to it; none when there is none.
enum class MesSearchBy { Mkb, Mes };
QString leaveMesSearch(const QString &text);
std::optional<QVariant> findMes(const TableSet &db, MesSearchBy by, const QString &text);
// The orders of the grid for the two searches.
QStringList mesOrder(MesSearchBy by);

// "Печать МЭСа" of the amb_mes row of (Id, Mkb) into <start>/Отчеты/mes<Mes>.xlsx.
QString printMes(const TableSet &db, const QString &startDir, const QString &id, const QString &mkb,
    Feedback &feedback = Feedback::none());
