#pragma once

#include "billing/RegisterSelection.h"
#include "platform/Money.h"
#include "platform/Period.h"
#include "platform/Quantity.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

class Feedback;
class TableSet;

// The clinic's tariff under single-channel financing: every OMS coupon of a
// period valued at the current tariffs into rasch_odn, an amount divided over
// the period's visits (two labour units each) and labour units, and the
// tariff published in "OK_TAR.DBF".

struct SingleChannelCollectRun
{
    QString listingPath;  // "ошибки_однок.prn"
    int coupons = 0;      // rows written to rasch_odn
    int unidentified = 0; // non-residents listed and skipped
};

// Values the local coupons with an attachment code and all non-resident
// coupons filled in the period (local service codes, visit lines beginning
// with "Б", dental lines paid with their labour units) and replaces the
// rasch_odn rows of the same period by them in one transaction; rows of other
// periods stay. Non-residents not identified are listed once each in
// "ошибки_однок.prn" of listingDir and skipped. f_mes.dbf of dbDir is read
// when the clinic's contract is "А".
SingleChannelCollectRun collectSingleChannel(const TableSet &db, const QString &dbDir,
    const QString &listingDir, const Period &period, Feedback &feedback);

// What the window and the command say when the figures are written.
QString singleChannelCollectSummary(const SingleChannelCollectRun &run);

// The lines valued: of the local OMS coupons with an attachment code and of
// every non-resident OMS coupon filled in the period, local service codes in
// the columns of RegisterSelectionColumn, then K_Mes; ordered by card, visit
// date, main diagnosis, coupon, doctor, date rendered and service code.
RegisterSelection singleChannelSelection(const Period &period);

// The sums of the rasch_odn rows that cover the period.
struct SingleChannelSums
{
    qint64 visits = 0;    // N
    Quantity labourUnits; // Y
    Money cost;
    Money supplement;
};
SingleChannelSums singleChannelSums(const TableSet &db, const Period &period);

// The tariff of one labour unit, amount / (2N + Y) cut down to whole kopecks,
// computed exactly; empty when there are neither visits nor labour units.
std::optional<Money> unitTariff(const Money &amount, const SingleChannelSums &sums);

QString noVisitsMessage();
// The lines shown after the computation, joined by CR LF.
QString singleChannelMessage(const SingleChannelSums &sums, const Money &unit);
QString saveTariffQuestion(const Money &unit);
QString tariffFileErrorMessage(); // "Ошибка создания таблицы OK_TAR.DBF"

// An amount as typed: digits with at most one "," or "." among them.
bool isAmountText(const QString &text);
QString badAmountMessage(const QString &text);
// The amount of such a text (empty text: 0); empty when it is none.
std::optional<Money> amountOf(const QString &text);

// Saves the tariff: the records "У" (when there are labour units) and "П"
// (2 × unit, when there are visits) updated or added in the master
// "OK_TAR.DBF" of dbDir, and written alone to the published copies under
// startDir's "Отчеты". Every file is written anew and put in place only when
// all are ready. Returns the paths written, the master first.
QStringList saveSingleChannelTariff(const QString &dbDir, const QString &startDir, const QString &ogrn,
    const Period &period, const SingleChannelSums &sums, const Money &unit);

// "Отчеты/реестру.xlsx" of every rasch_odn row with its coupon; returns its path.
QString writeSingleChannelWorkbook(const TableSet &db, const QString &startDir, Feedback &feedback);
