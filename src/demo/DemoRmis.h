#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

struct DemoClinicModel;
struct DemoEmployee;
struct DemoOptions;

// The demo clinic's side of the exchange with the regional system (RMIS) and
// the territorial fund.

// The code under which the regional system knows a staff member (ffiov.K_RMIS):
// the packages name doctors and nurses by it.
QString demoRmisCode(const DemoEmployee &employee);

// The XML work folder of a database directory: IBDBase + "XML".
QString demoXmlWorkFolder(const QString &dbDir);
// The folders of the reports directory where the demo puts what the regional
// system and the fund send.
QString demoRmisPackagesFolder(const QString &reportsDir);
QString demoFundAnswersFolder(const QString &reportsDir);

// Writes the reference dBASE files of the RMIS intake into the XML work folder
// (made when missing), in code page 866: isx_rz.dbf (federal result and outcome
// to the clinic's result), sp_terr.dbf (OKATO to territory), sp_new.dbf
// (specialties with their federal codes), kladr.dbf and street.dbf (the
// clinic's settlements and streets), cel_pos.dbf (federal visit purpose to the
// clinic's).
void writeDemoRmisFolder(const QString &dbDir, const DemoClinicModel &model);

// Writes what the regional system and the fund send for the month starting at
// monthStart to the demo clinic made in startDir with options (same seed and
// persons): two RMIS packages (layouts 3.1 and 2.1) with a list of the faults
// planted in each, and the fund's identification answer and MEK result for
// the coupons of that month in the clinic database. The same seed and day give
// the same bytes. Returns the lines of the demo's note: what to try.
QStringList writeDemoPackagesAndAnswers(
    const QString &startDir, const DemoOptions &options, const QDate &monthStart);
