#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class CheckDirectory;
class CheckSelection;
class TableSet;

// One row of the workbook "ошибки": a fault of a coupon or of one of its
// service lines.
struct CouponError
{
    QString card;         // column 1: Nub_K
    QString name;         // column 2: Fam Im Ot
    QVariant third;       // column 3: Dr, or what the fault shows there (a date or a text)
    QVariant fourth;      // column 4: D_za; invalid when the fault shows none
    QString message;      // column 5
    QString operatorName; // column 6
    QString severity;     // column 7: "ошибка", "предупреждение" or empty
};

inline const QString errorSeverity = QStringLiteral("ошибка");
inline const QString warningSeverity = QStringLiteral("предупреждение");

// The faults of the selection's coupons and their lines with a doctor, coupon
// by coupon in card order (lines by date rendered), then the visit services
// without a doctor. `nurses` adds the test of the nurses' specialties.
QList<CouponError> findCouponErrors(const TableSet &db, const CheckSelection &selection,
    const CheckDirectory &directory, bool nurses, const QDate &today);

// The workbook "ошибки.xlsx" from the template of the start directory's
// "Шаблоны" into its "Отчеты": cell (3,1) "Дата формирования " and today,
// saved, then the rows from row 5 and saved again. Returns the path written.
// A missing template fails before anything is written.
QString writeCouponErrors(const QString &startDir, const QList<CouponError> &errors, const QDate &today);
