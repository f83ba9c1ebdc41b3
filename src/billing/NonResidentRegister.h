#pragma once

#include "billing/LocalRegister.h"
#include "billing/RegisterTotals.h"
#include "platform/Feedback.h"
#include "platform/Money.h"
#include "platform/Period.h"

#include <QDate>
#include <QString>

class Config;
class TableSet;

// The documents of the patients insured in other territories, billed as one
// whole: "Реестрин.xlsx" and "Счет-фактин.xlsx" under the start directory's
// "Отчеты/Иногородние".
struct NonResidentRequest
{
    RegisterMode mode = RegisterMode::Cases;
    QDate from; // d1
    QDate to;   // d2
    // The "XML" variant of the older modes: the earlier pricing of the
    // register of all local insurers, the licence on the date rendered and
    // no X-ray rule.
    bool xml = false;
    bool includeUnidentified = false; // "Рассчитываются все"

    Period period() const { return { from, to }; }
};

struct NonResidentOutcome
{
    QString registerPath;
    QString invoicePath;
    QString listingPath;  // "ошибки_иног.prn" of the older modes
    QString message;      // what the form says at the end
    int coupons = 0;      // coupons in the documents
    int workRows = 0;     // rows of temp_reesi in the case mode
    int unidentified = 0; // coupons listed as not identified
    Money total;          // the whole cost
};

// The case mode needs both dates.
bool nonResidentCanStart(const NonResidentRequest &request);

// A patient identified in the territorial registry: for the registers K_SUM
// holds "," or "/", for the export both.
bool identifiedForRegister(const QString &kSum);
bool identifiedForExport(const QString &kSum);

// The listing's line of a coupon whose patient was not identified.
QString notIdentifiedLine(
    const QString &fam, const QString &im, const QString &ot, const QDate &visit, const QString &card);

// "Отчеты/Иногородние": the folder of the documents under the start directory.
QString nonResidentDocumentsFolder();

// The case mode selection: the service lines of every non-resident OMS
// coupon with a result of identification, filled in the period or marked for
// billing again, in the order territory, card, visit date, main diagnosis,
// coupon, doctor's specialty, doctor, date rendered, service code.
RegisterSelection nonResidentCaseSelection(const Period &period);
// The older modes' selection: the same coupons, identified or not, marked
// for billing again only with a MEK amount, ordered by insurer; then the
// columns Company and C_P.
RegisterSelection nonResidentOlderSelection(const Period &period);

// Makes the documents of the choice. The case mode prices the coupons by the
// rules of the local case mode (cases included), keeps its work table
// temp_reesi on the connection db and writes both workbooks. The older modes
// write the register or the invoice alone, priced visit by visit without
// cases, and list the patients not identified in "ошибки_иног.prn" of
// listingDir (who then stay out, unless all are to be included). Phases go to
// the feedback, which stops the run between them once cancelled.
NonResidentOutcome makeNonResidentRegister(TableSet &db, const Config &config,
    const NonResidentRequest &request, const QString &listingDir, Feedback &feedback = Feedback::none());
