#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <span>

class TableSet;
struct EnteredService;

// What the browser shows of the selected coupon beside the grid.
struct CouponState
{
    QString territory;  // Terr
    QString mkod;       // Mkod
    QString kSum;       // K_SUM
    QString payment;    // Vid_o
    double refused = 0; // St_Mek

    // "идентифицирован": a local coupon with Mkod, another with K_SUM.
    bool identified() const;
    bool paid() const; // Vid_o "3": the work place is shown
};

// The key of a service line (the primary key of usl_od with the coupon's Iden).
struct ServiceLineKey
{
    QString kind; // O_s
    QString doctor, currentCode, olderCode, nurse, diagnosis;
    QDate date;
};

// The corrections the coupon browser makes to saved coupons. Each is one
// write transaction; a coupon that is not there is an Error naming it.
namespace CouponCorrections {

QString identifiedLabel();    // "идентифицирован"
QString deleteConfirmation(); // "Удалить запись?"

CouponState state(const TableSet &db, qint64 iden);

// True for the fields whose change voids the identification (K_SUM and Mkod).
bool voidsIdentification(const QString &field);
// The value a field of the coupon takes from the text typed (dates dd.mm.yyyy,
// an empty text clears the field) after the field's entry rule: an Error with
// the rule's message (naming the field by fieldName, or by its own name when
// that is empty) when the rule refuses it.
QVariant fieldValue(const TableSet &db, qint64 iden, const QString &field, const QString &typed,
    const QString &fieldName = {});
// Writes one field of the coupon from the text typed, as fieldValue() takes it.
// A change of an identifying field empties K_SUM and Mkod in the same write.
void setField(
    TableSet &db, qint64 iden, const QString &field, const QString &typed, const QString &fieldName = {});

// Deletes the coupon with every dependent row of every table.
void deleteCoupon(TableSet &db, qint64 iden);
// The same for several coupons within the caller's write transaction, for
// jobs that delete many: coupons that are not there are passed over.
void deleteCouponRows(const TableSet &db, std::span<const qint64> idens);

// "Предъявить повторно" (only a coupon refused by MEK, St_Mek > 0) and
// "Отказаться от повторного". Returns whether VIB changed.
bool setResubmission(TableSet &db, qint64 iden, bool resubmit);

// A service line under the main diagnosis (kind "1") or a companion diagnosis
// (kind "2"); D_P_Usl takes a later service date.
void addServiceLine(
    TableSet &db, qint64 iden, const QString &kind, const QString &diagnosis, const EnteredService &service);
// Deletes a line; D_P_Usl becomes the latest date of the coupon's remaining lines.
void deleteServiceLine(TableSet &db, qint64 iden, const ServiceLineKey &key);
// Refuses a companion diagnosis the coupon does not have.
void requireCompanion(const TableSet &db, qint64 iden, const QString &diagnosis);
// Deletes a companion diagnosis with its service lines.
void deleteCompanion(TableSet &db, qint64 iden, const QString &diagnosis);
void deleteReferral(TableSet &db, qint64 iden, int kind, const QDate &date);

} // namespace CouponCorrections
