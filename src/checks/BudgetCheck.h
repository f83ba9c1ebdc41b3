#pragma once

#include "platform/Period.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class CheckDirectory;
class CheckSelection;
class TableSet;

// The two settings of the check of coupons paid otherwise than by OMS.
enum class PaymentCheck {
    Budget, // "Проверка на ошибки бюджет": Vid_o "2"
    Other, // "Проверка ошибок по платным, ДМС и другим": Vid_o "3", "4" and "5"
};

// The caption of the check's window.
QString paymentCheckCaption(PaymentCheck check);
// "статалоныбюд.prn" or "статалоныдр.prn".
QString paymentCheckListingName(PaymentCheck check);
// The Vid_o values the check selects.
QStringList paymentKindsOf(PaymentCheck check);

// The licences of budget and other care (licen rows with Mz "2" or "3") and
// the ambulatory MES of each diagnosis (amb_mes), as the MES tests read them.
class MesDirectory
{
public:
    static MesDirectory load(const TableSet &db);

    // The levels ("3", "4", "5") of the specialty's licences valid on a day
    // (D_na <= day <= D_k), in table order. A licence whose Urov is no level
    // letter (Р, Г, К in either case) takes the level of the one before it;
    // the first such licence has an empty level, which is lower than any.
    QStringList licenceLevels(const QString &specialty, const QDate &day) const;
    // The Mes codes of a diagnosis (Mkb without regard to case), in table order.
    QStringList mesOf(const QString &diagnosis) const;

private:
    struct Licence
    {
        QString level; // from Urov; empty when it is no level letter
        QDate from;    // D_na
        QDate to;      // D_k; a licence without one is valid on no day
    };
    QHash<QString, QList<Licence>> m_licences; // by ShSp
    QHash<QString, QStringList> m_mes;         // by upper-cased Mkb
};

struct PaymentCheckRequest
{
    PaymentCheck check = PaymentCheck::Budget;
    QDate from; // the filling dates of the period, both included
    QDate to;
    QString listingDir; // where the listing goes: the current directory

    Period period() const { return { from, to }; }
};

struct PaymentCheckOutcome
{
    QString caption; // the button's caption after the run
    QString listingPath;
};

// Runs the check over the clinic database and writes its listing. Changes no
// data. A missing date is an Error with missingConditionsMessage().
PaymentCheckOutcome runPaymentCheck(const TableSet &db, const PaymentCheckRequest &request);

// The listing of the coupons selected: the walk of the service lines with a
// doctor, the service doubles of every doctor, the repeated visits, the lines
// dated before 2007 and the sick leaves.
void writePaymentCheckListing(const QString &path, const CheckSelection &selection,
    const CheckDirectory &directory, const MesDirectory &mes);
