#pragma once

#include "platform/Feedback.h"
#include "platform/TableLayout.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TableSet;

// The copy of the coupon tables (with the archive, the registry and the staff)
// into a dated folder of a chosen drive, in reduced layouts: a support tool.

struct CopyRun
{
    QString folder;   // drive + dd.MM.yyyy
    int coupons = 0;  // rows of the copy's stat
    int archived = 0; // rows of the copy's arxstat
    QString caption;  // "Все"
};

// The copy's ten tables in the order they are made, without indexes.
const QList<TableLayout> &copyLayouts();

// The drives offered: "a:" to "f:" on Windows, else the roots of the mounted
// volumes; and the one preselected ("c:", else the start directory's volume).
QStringList copyDrives();
QString preselectedDrive(const QString &startDir);

// "необходимо свободного места на диске не менее " + the ten tables' bytes / 1024 + 1 + " Kb".
qint64 copySpaceKb(const TableSet &db);
QString copySpaceText(const TableSet &db);

QString copyFolder(const QString &drive, const QDate &day);

// Copies into the folder of the drive and today's date (made with its parents
// when missing): ffiov and registrat whole, stat and arxstat with their rows
// under keys from 1. The set is built in a new file of the folder and put in
// place of that day's earlier copy only when complete; the clinic database is
// read in short batches of whole coupons. A cancel stops with "Прервано".
CopyRun copyDatabase(const TableSet &db, const QString &drive, Feedback &feedback = Feedback::none());
