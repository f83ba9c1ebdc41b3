#pragma once

#include <QString>

class Config;
class Feedback;
class TableSet;

// The RMIS codes of doctors and nurses (ffiov.K_RMIS), by which the
// conversion of RMIS cases finds who rendered a service.
//
// The doctors directory window puts two buttons on them (directories/ui/StaffCodeButtons.h):
//   "Загрузить коды из РМИСа" (hint loadHint()): the operator picks a file
//     with loadFilter(); StaffCodes::load(); the grid shows the new codes;
//   "Перекодировать коды ЕРМИС" (hint recodeHint()): the operator picks a
//     file with recodeFilter(); StaffCodes::recode(); the grid is refreshed.
// A cancelled dialog changes nothing. Both read the whole file before they
// write, and write in one transaction: a file that does not parse, or any
// other Error, changes nothing.
namespace StaffCodes {

QString loadCaption();   // "Загрузить коды из РМИСа"
QString loadHint();      // "Загрузка идет по СНИЛСу врача"
QString loadFilter();    // "e*.xml"
QString recodeCaption(); // "Перекодировать коды ЕРМИС"
QString recodeHint();    // "Перекодирует заполненные коды ЕРМИС"
QString recodeFilter();  // "emp_list_convert*.xml"

// The load from an employee reference: every K_RMIS cleared, then each
// EMPLOYEE of this clinic (MCOD = D_LPU.Mkod, as they stand) whose SPEC_CODE
// translates through sp_new.dbf of the XML work folder (by n_kod when
// REFBOOKS/SPEC is "V004", else by v015_code) codes the staff rows with its
// SNILS, specialty (a dental one, "063"-"066", codes "063"-"067") and
// CATEGORY_CODE. Returns the number of ffiov rows whose code changed. A
// missing sp_new.dbf, or a file without an employee of this clinic
// ("В файле нет сотрудников ЛПУ <Mkod>"), is an Error before anything changes.
int load(const Config &config, TableSet &db, const QString &path, Feedback &feedback);

// The recode from an employee code conversion file: each EMPLOYEE in document
// order recodes the rows coded EMP_ID_OLD to EMP_ID_NEW (so 111 -> 222, then
// 222 -> 333, gives 333). A file whose name does not end in this clinic's
// code (six characters before the extension) changes nothing. Returns the
// number of ffiov rows whose code changed.
int recode(TableSet &db, const QString &path, Feedback &feedback);

// "Изменено кодов ЕРМИС: N", what the command prints.
QString summary(int changedRows);

} // namespace StaffCodes
