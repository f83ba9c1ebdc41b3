#pragma once

#include <QDate>
#include <QList>
#include <QString>

class Config;
class TableSet;

// A coupon of oncology treatment whose reason of visit is not given yet.
struct OncologyCase
{
    qint64 iden = 0;
    QString card;      // Nub_k
    QString policy;    // Sn_pol
    QString name;      // Fam, Im and Ot joined by blanks
    QDate birth;       // Dr
    QString diagnosis; // D_os
    QDate visit;       // D_za
};

// The coupons filled in the period, or re-submitted after a refusal from any
// period, with no suspicion of cancer marked (DS_ONK empty or under 1) and a
// main diagnosis of C or D00 to D09; in the order of Iden.
QList<OncologyCase> selectOncologyCases(const TableSet &db, const QDate &from, const QDate &to);

// missingConditionsMessage() unless both dates of the period are given.
QString oncologyPeriodProblem(const QDate &from, const QDate &to);

struct OncologyList
{
    QString path; // <start>/Отчеты/Реестр.xlsx
    int cases = 0;

    QString summary() const; // what the window shows when the list is made
};

// "Выбрать случаи ОНКО-лечение": the cases of the period on the template
// "Реестр" (sheet "Счет"), rows from 6, the legend of the reasons below them,
// for the operator to fill in columns 7 to 12. Saved after the header and at
// the end.
OncologyList writeOncologyList(const TableSet &db, const Config &config, const QDate &from, const QDate &to);

struct OncologyFill
{
    QString path;           // the workbook read
    bool fileFound = false; // nothing is done without it
    int appended = 0;       // onko_sl rows written
    int skipped = 0;        // coupons that had oncology data already

    QString summary() const; // what the window shows when the reading ends
};

// "Заполнить повод обращения по случаям ОНКО-лечение": reads the filled
// <start>/Отчеты/Реестр.xlsx (sheet "Счет", rows from 6 until the Iden column
// is empty) and appends an onko_sl row for each coupon that has none, in one
// transaction. A cell that is not an integer where one is needed (Iden, the
// reason, the codes) ends the reading with an Error naming its row: the rows
// before it stay appended, nothing from it on is.
OncologyFill fillOncologyReasons(TableSet &db, const Config &config);
