#pragma once

#include "platform/Feedback.h"

#include <QString>
#include <QStringList>

class TableSet;

// The orders of the staff grid ("Текущий индекс по").
enum class StaffOrder { Name, Specialty, Code };
QStringList staffOrder(StaffOrder order); // fields of ffiov
// "name", "specialty", "code"; Error for any other word.
StaffOrder staffOrderNamed(const QString &word);

// "Печать": every ffiov row in the order from row 7 of "врачи" into
// <start>/Отчеты/врачи.xlsx. Returns the workbook's path.
QString printStaff(
    const TableSet &db, const QString &startDir, StaffOrder order, Feedback &feedback = Feedback::none());

// "Выгрузить участковых": the district doctors (pr = 1) in the order, with the
// clinic's OGRN, into the table ffiov of the folder, made anew. Returns the rows copied.
int exportDistrictDoctors(
    const TableSet &db, const QString &folder, StaffOrder order, Feedback &feedback = Feedback::none());
// The two labels shown after the export.
QStringList districtExportLabels(int rows);
