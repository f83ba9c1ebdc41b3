#pragma once

#include <QString>

class Feedback;
class TableSet;

// "Запонить файл родителей": the parents of newborns from an RMIS personal-data
// file ("l*.xml"). Each PERS that gives FAM_P writes the family row of every
// coupon whose Id_RMIS is its ID_PAC: Fam, Im, Ot, Dr from FAM_P, IM_P, OT_P,
// DR_P, the coupon's Sn_pol and sn_dok = DOCSER + " " + DOCNUM (values not
// given are empty); the row is added when the coupon has none. Nothing else
// changes.
namespace ParentsData {

QString fileFilter(); // "l*.xml"

struct Result
{
    int parents = 0; // PERS that give FAM_P
    int rows = 0;    // family rows written
};

// The whole file is read first; a file that does not parse changes nothing.
// Then every row is written in one transaction.
Result fill(TableSet &db, const QString &path, Feedback &feedback);

// "Записей родителей: N", what the window and the command show at the end.
QString summary(const Result &result);

} // namespace ParentsData
