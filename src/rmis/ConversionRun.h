#pragma once

#include "rmis/PackageFiles.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class ConversionLookups;
class ErrorProtocol;
class Feedback;
class TableSet;

// A coupon written by a case pass, as the personal-data passes find it by
// the patient's key: its Iden, and PRNOV, Sn_pol and Nub_k as stored.
struct PatientCoupon
{
    qint64 iden = 0;
    QString prnov;
    QString snPol;
    QString nubK;
};

// What the passes of one conversion of an RMIS package share.
struct ConversionRun
{
    TableSet &transfer;
    ErrorProtocol &protocol;
    ConversionLookups &lookups;
    Feedback &feedback;
    const PackageFiles &files;
    bool checkNurses = false;
    QString mkod; // D_LPU of the clinic
    QString ogrn;
    int rent = 0;

    // The coupons of each patient (ID_PAC), in the order written.
    QHash<QString, QList<PatientCoupon>> patients;
    qint64 lastIden = 0;
    // The registrat rows written (SNPOL, NubKar, Iden) and the coupons with a family row.
    QSet<QString> registratRows;
    QSet<qint64> familyRows;
    // The card number read last (NHISTORY), shown in the messages about a case.
    QString lastCard;
    QStringList statuses;

    bool nonResidents() const { return !files.insurerPackage; }
    // The pass now running: the feedback's phase, and one more status.
    void setStatus(const QString &status);
    static QString registratKey(const QString &snPol, const QString &nubKar, qint64 iden);
};
