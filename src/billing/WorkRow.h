#pragma once

#include "platform/Money.h"
#include "platform/Quantity.h"

#include <QDate>
#include <QList>
#include <QString>

// What the rows of one coupon share in a register's work table.
struct WorkCoupon
{
    qint64 id = 0;         // Id_st: stat.Iden
    QString card;          // Nub_k
    QString mainDiagnosis; // Diag_os
    QString clinic;        // Mkod: the clinic the patient is attached to
    QString fam, im, ot;
    QDate birth;        // Dr
    int age = 0;        // Vozr on the visit date
    int duration = 0;   // Srok: working days of the treatment
    QDate filled;       // D_zap
    QString policy;     // Polis: at most 16 characters
    QDate visitDate;    // D_obr
    QString caseKind;   // SL: "ON" marks an oncology case
    QString clinicName; // NAME_S of its clinic (shown, not kept in the table)
    QString sex;        // Sex: W
    QString document;   // Pasp: Sn_dok cut to 11 characters
    QString address;    // Adr: Adres
    QString territory;  // Terr

    bool isOncology() const { return caseKind == QLatin1String("ON"); }
};
Q_DECLARE_TYPEINFO(WorkCoupon, Q_RELOCATABLE_TYPE);

// One row of a register's work table (temp_rees): a service line taken into
// the register, with its price once the visits and cases are formed.
struct WorkRow
{
    qsizetype coupon = 0;    // index of its coupon in the work table
    QDate dateRendered;      // Data_ok
    QString doctor;          // Kod_VS
    QString serviceCode;     // Kod_usl_mz
    int count = 0;           // Kol; 1 on the row that carries a visit
    QString lineDiagnosis;   // Diag_S: the line's diagnosis when not the main one
    bool visitPos = false;   // Pos "П": a visit tariff of a non-dental specialty
    QString doctorSpecialty; // Kd_sp
    QString tariffSpecialty; // Kd_sp_usl
    Money cost;              // Stoim
    bool paid = false;       // Opl "+"
    Quantity labourUnits;    // YET
    int roundTheClock = 0;   // Pr_tr
    Money caseCost;          // St_ob, on the first row of a case
    int caseNumber = 0;      // Obrac: 0 when the row is no case visit
    QString tariffClass;     // MKR_U
    QString level;           // Urov
};
// A month's rows grow their list by moving bytes, not row by row.
Q_DECLARE_TYPEINFO(WorkRow, Q_RELOCATABLE_TYPE);

// The rows of a register in table order, their coupons in the order they
// first appear.
struct WorkTable
{
    QList<WorkCoupon> coupons;
    QList<WorkRow> rows;

    const WorkCoupon &couponOf(const WorkRow &row) const { return coupons[row.coupon]; }
};
