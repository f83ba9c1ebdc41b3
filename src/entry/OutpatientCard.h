#pragma once

#include <QDate>
#include <QString>

class Config;
class TableSet;
struct CouponDraft;

// The outpatient card ("карта.xlsx"): the clinic's lines and the patient's
// data of a coupon, either the one being entered or one already saved.
struct OutpatientCard
{
    QString clinicName, clinicAddress, clinicOgrn;
    QString cardNumber;
    QString insurerName;
    QString policy; // series and number joined without a blank
    QString benefit;
    QString snils;
    QString documentSeries, documentNumber;
    QString fam, im, ot, sex;
    QDate birth;
    QString territoryName;
    QString district, settlement, street, house, flat;
    QString disabilityGroupName;

    // The coupon the entry window holds, with names looked up in the directories.
    static OutpatientCard ofDraft(const TableSet &db, const CouponDraft &draft);
    // A saved coupon of stat; Error when there is none with this Iden.
    static OutpatientCard ofCoupon(const TableSet &db, qint64 iden);

    // Fills the template "карта" into <start>/Отчеты/карта.xlsx: the clinic
    // lines and the card number are saved first, the whole card at the end.
    // Returns the path of the workbook.
    QString print(const Config &config) const;
};

// "Печать карты" / F5 of the entry window: the card of the coupon being entered.
QString printOutpatientCard(const Config &config, const TableSet &db, const CouponDraft &draft);
// The card of a saved coupon.
QString printSavedOutpatientCard(const Config &config, const TableSet &db, qint64 iden);
