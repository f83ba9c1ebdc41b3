#pragma once

#include "platform/TableLayout.h"

#include <QDate>
#include <QList>
#include <QString>

class Config;
class TableSet;

// The button "Выгрузка данных по компании" of the local register form: the
// OMS coupons of one insurer for a period with everything that belongs to
// them, and the directories needed to read them, as a table set of its own.
struct InsurerExportRequest
{
    QDate from;      // d1
    QDate to;        // d2
    QString insurer; // Kod_Kom of the chosen insurer
};

struct InsurerExportOutcome
{
    bool ran = false;
    QString message; // the form's message label when the run did not start
    QString done;    // the form's second label after the run
    QString folder;  // the folder of the exported set
    bool folderCreated = false;
    int coupons = 0;
};

// The twelve tables of the exported set, in creation order, without indexes.
const QList<TableLayout> &insurerExportLayouts();

// RBDIR + "Отчеты/" + the trimmed insurer code.
QString insurerExportFolder(const Config &config, const QString &insurer);

// Both dates set and the insurer code greater than "13" as text.
bool insurerExportCanStart(const InsurerExportRequest &request);

// Builds the set in a new file of the insurer's folder (the folder is made
// when missing) and puts it in place of the folder's veldora.sqlite at the
// end, so a failed run leaves the previous set as it was.
InsurerExportOutcome exportInsurerData(
    const TableSet &clinic, const Config &config, const InsurerExportRequest &request);
